/*
 * Maps database column types, given as SQLite declarations or ODBC type codes, to recordset adtype
 * codes with a defined size, and parses ISO date and time text into a Date. Both mappers take
 * sizes of non-text types from FixedSize and pass lengths through ClampSize, so every size fits an
 * int32_t and is never negative. The Is*Type tests group adtype codes into text, binary and date.
 */
#include "backends/dataaccess/column_types.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "platform/recordset.h"

namespace tarvonel::dataaccess {
namespace {

constexpr int32_t kLongText = 1073741823;
constexpr int32_t kLongBinary = 2147483647;

// A size at or below zero becomes 0 and one past the int32_t range becomes its maximum, so a
// driver reporting -1 or a huge length still yields a usable size.
int32_t ClampSize(int64_t size) {
  if (size <= 0) return 0;
  return size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                    : static_cast<int32_t>(size);
}

bool Contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

// Bytes a non-text type takes; text, binary and any code not listed give 0. Boolean counts 2 bytes
// here.
int32_t FixedSize(int32_t type) {
  switch (type) {
    case adtype::kTinyInt: return 1;
    case adtype::kSmallInt: return 2;
    case adtype::kBoolean: return 2;
    case adtype::kInteger: return 4;
    case adtype::kSingle: return 4;
    case adtype::kBigInt:
    case adtype::kDouble:
    case adtype::kCurrency:
    case adtype::kDate: return 8;
    case adtype::kDBDate:
    case adtype::kDBTime: return 6;
    case adtype::kDBTimeStamp: return 16;
    case adtype::kDecimal:
    case adtype::kNumeric: return 19;
    default: return 0;
  }
}

bool IsTextType(int32_t type) {
  switch (type) {
    case adtype::kChar:
    case adtype::kWChar:
    case adtype::kVarChar:
    case adtype::kLongVarChar:
    case adtype::kVarWChar:
    case adtype::kLongVarWChar: return true;
    default: return false;
  }
}

bool IsBinaryType(int32_t type) {
  return type == adtype::kBinary || type == adtype::kVarBinary ||
         type == adtype::kLongVarBinary;
}

bool IsDateType(int32_t type) {
  return type == adtype::kDate || type == adtype::kDBDate || type == adtype::kDBTime ||
         type == adtype::kDBTimeStamp;
}

// Upper-cases the declaration, cuts off a parenthesised length and trailing spaces, then matches
// whole names before falling back on substrings. For "varchar(40)" the digits between '(' and ')'
// give length 40 and the name "VARCHAR" gives {kVarChar, 40}; "DECIMAL(10, 2)" stops at the comma,
// and numeric types ignore the length, giving {kNumeric, 19}.
ColumnType FromDeclaredType(std::string_view declared) {
  std::string decl = text::UCase(declared);
  int64_t length = 0;
  if (const auto open = decl.find('('); open != std::string::npos) {
    // With no ',' or ')' close is npos and substr keeps the rest of the string, so "CHAR(12" still
    // reads 12.
    const auto close = decl.find_first_of(",)", open);
    std::string_view digits = std::string_view(decl).substr(open + 1, close - open - 1);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    // Digits that fail to parse leave length at 0, which textual turns into an unsized column.
    std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // Cutting at the parenthesis before the trailing-space trim lets "VARCHAR (40)" match
    // "VARCHAR".
    decl.resize(open);
  }
  while (!decl.empty() && decl.back() == ' ') decl.pop_back();
  if (decl.empty()) return {};
  auto fixed = [](int32_t t) { return ColumnType{t, FixedSize(t)}; };
  auto textual = [&](int32_t t) {
    return ColumnType{t, length > 0 ? ClampSize(length) : 0};
  };

  if (decl == "INT" || decl == "INTEGER" || decl == "MEDIUMINT" || decl == "INT4")
    return fixed(adtype::kInteger);
  if (decl == "BIGINT" || decl == "INT8" || decl == "UNSIGNED BIG INT")
    return fixed(adtype::kBigInt);
  if (decl == "SMALLINT" || decl == "INT2") return fixed(adtype::kSmallInt);
  if (decl == "TINYINT") return fixed(adtype::kTinyInt);
  if (decl == "BIT" || decl == "BOOLEAN" || decl == "BOOL") return fixed(adtype::kBoolean);
  if (decl == "REAL" || decl == "FLOAT4") return fixed(adtype::kSingle);
  if (decl == "FLOAT" || decl == "DOUBLE" || decl == "DOUBLE PRECISION" || decl == "FLOAT8")
    return fixed(adtype::kDouble);
  if (decl == "MONEY" || decl == "SMALLMONEY") return fixed(adtype::kCurrency);
  if (decl == "DECIMAL" || decl == "NUMERIC") return fixed(adtype::kNumeric);
  if (decl == "DATE") return fixed(adtype::kDBDate);
  if (decl == "TIME") return fixed(adtype::kDBTime);
  if (decl == "DATETIME" || decl == "DATETIME2" || decl == "SMALLDATETIME" ||
      decl == "TIMESTAMP")
    return fixed(adtype::kDBTimeStamp);
  if (decl == "CHAR" || decl == "CHARACTER") return textual(adtype::kChar);
  if (decl == "NCHAR" || decl == "NATIVE CHARACTER") return textual(adtype::kWChar);
  if (decl == "VARCHAR" || decl == "VARYING CHARACTER" || decl == "CHARACTER VARYING")
    return textual(adtype::kVarChar);
  if (decl == "NVARCHAR") return textual(adtype::kVarWChar);
  if (decl == "TEXT" || decl == "NTEXT" || decl == "CLOB")
    return {adtype::kLongVarWChar, kLongText};
  if (decl == "BLOB" || decl == "IMAGE") return {adtype::kLongVarBinary, kLongBinary};
  if (decl == "BINARY") return textual(adtype::kBinary);
  if (decl == "VARBINARY") return textual(adtype::kVarBinary);

  // Anything else by SQLite's own affinity rules.
  if (Contains(decl, "INT")) return fixed(adtype::kInteger);
  // Reached only when INT is absent, so "NCHAR VARYING" lands here as sized VarWChar text.
  if (Contains(decl, "CHAR") || Contains(decl, "CLOB") || Contains(decl, "TEXT"))
    return textual(adtype::kVarWChar);
  if (Contains(decl, "BLOB")) return {adtype::kLongVarBinary, kLongBinary};
  if (Contains(decl, "REAL") || Contains(decl, "FLOA") || Contains(decl, "DOUB"))
    return fixed(adtype::kDouble);
  // A name matching none of the substrings, such as "STRING", ends as Numeric, while "POINT" was
  // already taken as Integer because it contains INT.
  return fixed(adtype::kNumeric);
}

// Sized types take the driver's column size through ClampSize, so a negative size gives 0.
ColumnType FromOdbcType(int sqlType, int64_t columnSize) {
  auto fixed = [](int32_t t) { return ColumnType{t, FixedSize(t)}; };
  auto sized = [&](int32_t t) { return ColumnType{t, ClampSize(columnSize)}; };
  switch (sqlType) {
    case SQL_CHAR: return sized(adtype::kChar);
    case SQL_VARCHAR: return sized(adtype::kVarChar);
    case SQL_LONGVARCHAR: return sized(adtype::kLongVarChar);
    case SQL_WCHAR: return sized(adtype::kWChar);
    case SQL_WVARCHAR: return sized(adtype::kVarWChar);
    case SQL_WLONGVARCHAR: return sized(adtype::kLongVarWChar);
    case SQL_TINYINT: return fixed(adtype::kTinyInt);
    case SQL_SMALLINT: return fixed(adtype::kSmallInt);
    case SQL_INTEGER: return fixed(adtype::kInteger);
    case SQL_BIGINT: return fixed(adtype::kBigInt);
    case SQL_BIT: return fixed(adtype::kBoolean);
    case SQL_REAL: return fixed(adtype::kSingle);
    case SQL_FLOAT:
    case SQL_DOUBLE: return fixed(adtype::kDouble);
    case SQL_DECIMAL:
    case SQL_NUMERIC: return fixed(adtype::kNumeric);
    case SQL_TYPE_DATE:
    case SQL_DATE: return fixed(adtype::kDBDate);
    case SQL_TYPE_TIME:
    case SQL_TIME: return fixed(adtype::kDBTime);
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return fixed(adtype::kDBTimeStamp);
    case SQL_BINARY: return sized(adtype::kBinary);
    case SQL_VARBINARY: return sized(adtype::kVarBinary);
    case SQL_LONGVARBINARY: return sized(adtype::kLongVarBinary);
    default: return sized(adtype::kVarWChar);  // GUIDs, intervals and the like as text
  }
}

// Tracing "12:34": under ten characters, so no date part; hours 12, ':' at index 2, minutes 34,
// and pos 5 equals the size, so the time lands on the default y, mo, d set below. Fractional
// seconds are skipped and dropped.
bool ParseIsoDate(std::string_view s, Date& out) {
  auto number = [&](size_t pos, size_t len, int& value) {
    // Each field must be exactly len ASCII digits inside the string, so from_chars always succeeds
    // and no sign or space gets through.
    if (pos + len > s.size()) return false;
    for (size_t i = pos; i < pos + len; ++i)
      if (s[i] < '0' || s[i] > '9') return false;
    std::from_chars(s.data() + pos, s.data() + pos + len, value);
    return true;
  };
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0;
  size_t pos = 0;
  // A date is recognised only by '-' at indexes 4 and 7 of a string at least ten characters long;
  // anything else must parse as a time.
  const bool hasDate = s.size() >= 10 && s[4] == '-' && s[7] == '-';
  if (hasDate) {
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d)) return false;
    pos = 10;
    if (pos < s.size()) {
      if (s[pos] != ' ' && s[pos] != 'T') return false;
      ++pos;
    }
  }
  if (pos < s.size()) {
    // number already bounds pos+2 against the size, but reading the ':' at pos+2 needs it strictly
    // below the size.
    if (!number(pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != ':' ||
        !number(pos + 3, 2, mi))
      return false;
    pos += 5;
    if (pos < s.size() && s[pos] == ':') {
      if (!number(pos + 1, 2, sec)) return false;
      pos += 3;
    }
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    // Any trailing character beyond the optional seconds and fraction rejects the whole string.
    if (pos != s.size()) return false;
    // Only hours, minutes and seconds are range-checked here; month and day are left to MakeDate,
    // and an Error from it becomes false.
    if (h > 23 || mi > 59 || sec > 59) return false;
  } else if (!hasDate) {
    // Only an empty string gets here, since any other text without a date goes through the time
    // branch above.
    return false;
  }
  try {
    out = MakeDate(y, mo, d, h, mi, sec);
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace tarvonel::dataaccess
