// Classic recordset type codes and sizes for database column types.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/date.h"

namespace tarvonel::dataaccess {

struct ColumnType {
  int32_t type = 0;         // adtype code; 0 when the declaration says nothing
  int32_t definedSize = 0;  // characters for text, bytes otherwise
};

// From a declared SQL type as SQLite keeps it ("VARCHAR(40)", "INTEGER",
// "DATETIME", ...). Type 0 for an empty declaration.
ColumnType FromDeclaredType(std::string_view declared);

// From an ODBC SQL data type code and its column size.
ColumnType FromOdbcType(int sqlType, int64_t columnSize);

// The fixed size of a non-text type (as the classic recordsets report it).
int32_t FixedSize(int32_t type);
bool IsTextType(int32_t type);
bool IsBinaryType(int32_t type);
bool IsDateType(int32_t type);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or 'T' between), "HH:MM[:SS]".
bool ParseIsoDate(std::string_view text, Date& out);

}  // namespace tarvonel::dataaccess
