// The identifier rule for PostgreSQL: names are matched ignoring letter
// case, as SQL Server matches them, so a template written for SQL Server
// ("Vendas"."Documento") works on a PostgreSQL copy whose names are folded
// to lower case, as PostgreSQL folds every unquoted name.
#pragma once

#include <string>

namespace tarvonel {

// `sql` with the text of every double-quoted identifier in lower case;
// string literals ('...') and the rest are left as they are.
std::string FoldQuotedIdentifiers(const std::string& sql);

// True when `dbmsName` (ODBC's SQL_DBMS_NAME) is PostgreSQL.
bool FoldsIdentifiers(const std::string& dbmsName);

}  // namespace tarvonel
