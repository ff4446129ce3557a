/*
 * Opens existing SQLite files as sessions and runs SQL text on them, returning a MemoryRecordset.
 * Query prepares the statements one after another and buffers the rows of the first one that has
 * result columns as Cells. It then settles each column's type, from the declaration or from
 * InferType over the values, and its size. After that it appends the fields, opens the recordset
 * and converts each cell with Convert. SQLite errors are raised as query errors from the
 * connection source through RaiseSqlite.
 */
#include "backends/dataaccess/sqlite_session.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <vector>

#include "backends/dataaccess/column_types.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::dataaccess {
namespace {

// A cell as SQLite gave it, kept until the column's type is known.
struct Cell {
  // The storage class SQLite reported; it selects which of the other members holds the value.
  int storage = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

// Finalizes its statement when it goes out of scope, including when a raise leaves Query mid-loop.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Uses the connection's latest SQLite message as the error text.
[[noreturn]] void RaiseSqlite(sqlite3* db) {
  Raise(kErroConsulta, sqlite3_errmsg(db), kFonteLigacao);
}

// The type a column without a declaration takes from its values.
ColumnType InferType(const std::vector<std::vector<Cell>>& rows, size_t col) {
  // Priority is text, then blob, then real, then integer. For example 1 and 2.5 give kDouble, 1
  // and 'a' give kVarWChar, and 3000000000 gives kBigInt.
  bool anyInt = false, anyReal = false, anyText = false, anyBlob = false, wide = false;
  for (const auto& row : rows) {
    switch (row[col].storage) {
      case SQLITE_INTEGER:
        anyInt = true;
        if (row[col].integer < std::numeric_limits<int32_t>::min() ||
            row[col].integer > std::numeric_limits<int32_t>::max())
          wide = true;
        break;
      case SQLITE_FLOAT: anyReal = true; break;
      case SQLITE_TEXT: anyText = true; break;
      case SQLITE_BLOB: anyBlob = true; break;
      default: break;
    }
  }
  // Text, or blobs mixed with numbers, make the column text.
  if (anyText || (anyBlob && (anyInt || anyReal))) return {adtype::kVarWChar, 0};
  if (anyBlob) return {adtype::kVarBinary, 0};
  // Any real makes the column double, even when the rest are integers.
  if (anyReal) return {adtype::kDouble, FixedSize(adtype::kDouble)};
  if (anyInt) {
    // A value outside the int32 range makes the column kBigInt.
    const int32_t t = wide ? adtype::kBigInt : adtype::kInteger;
    return {t, FixedSize(t)};
  }
  // A column of only NULLs, or with no rows, falls back to text.
  return {adtype::kVarWChar, 0};
}

Variant BytesArray(const std::string& bytes) {
  // One element for each byte, with indexes running from 0.
  Array a(0, static_cast<int32_t>(bytes.size()) - 1);
  for (size_t i = 0; i < bytes.size(); ++i)
    a[static_cast<int32_t>(i)] = static_cast<int16_t>(static_cast<unsigned char>(bytes[i]));
  return a;
}

// A SQLite cell as a value of the column's type; a value the type cannot
// hold (SQLite lets any column hold anything) stays as SQLite stored it.
Variant Convert(const Cell& c, int32_t type) {
  // The storage class decides first and the column type second, so a blob is returned as a byte
  // array whatever the column's type.
  switch (c.storage) {
    case SQLITE_NULL: return Null{};
    case SQLITE_BLOB: return BytesArray(c.bytes);
    case SQLITE_INTEGER:
      switch (type) {
        case adtype::kBoolean: return c.integer != 0;
        case adtype::kSmallInt:
        case adtype::kTinyInt:
          if (c.integer >= INT16_MIN && c.integer <= INT16_MAX)
            return static_cast<int16_t>(c.integer);
          // A small-integer column holding a value beyond the int16 range gives a double rather
          // than a truncated value.
          return static_cast<double>(c.integer);
        case adtype::kInteger:
          // Values outside int32 cannot reach here, because Query widens such columns to kBigInt
          // before converting.
          return static_cast<int32_t>(c.integer);  // columns holding wider values became kBigInt
        case adtype::kBigInt:
        case adtype::kDouble:
        case adtype::kSingle:
        case adtype::kCurrency:
        case adtype::kNumeric:
        case adtype::kDecimal: return static_cast<double>(c.integer);
        default:
          if (IsTextType(type)) return std::to_string(c.integer);
          return static_cast<double>(c.integer);
      }
    case SQLITE_FLOAT:
      if (IsTextType(type)) {
        char buf[32];
        // 15 significant digits, so 0.1 reads back as "0.1".
        snprintf(buf, sizeof buf, "%.15g", c.real);
        return std::string(buf);
      }
      return c.real;
    default: {  // text
      // Text that does not parse as an ISO date stays as text.
      if (IsDateType(type)) {
        Date d;
        if (ParseIsoDate(c.bytes, d)) return d;
      }
      return c.bytes;
    }
  }
}

}  // namespace

std::unique_ptr<SqliteSession> SqliteSession::Open(const std::string& path,
                                                   int busyTimeoutSeconds, std::string& reason) {
  struct stat st {};
  // Checked before opening, so a missing path gets its own message and is never created.
  if (::stat(path.c_str(), &st) != 0) {
    reason = "O ficheiro da base de dados não existe: " + path;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "A origem de dados não é um ficheiro: " + path;
    return nullptr;
  }
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE, SQLite will not create the file.
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    reason = "Não foi possível abrir a base de dados " + path + ": " +
             (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The handle may exist even when the open failed, so it is closed here.
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<SqliteSession> session(new SqliteSession(db));
  // SQLite takes the busy wait in milliseconds: 5 seconds becomes 5000.
  sqlite3_busy_timeout(db, busyTimeoutSeconds * 1000);
  sqlite3_extended_result_codes(db, 1);
  // Reading the schema proves the file is a database.
  char* message = nullptr;
  // Opening is lazy, so this is where a file that is not a database first fails.
  if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, &message) != SQLITE_OK) {
    reason = "Não foi possível abrir a base de dados " + path + ": " +
             (message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return nullptr;
  }
  return session;
}

SqliteSession::~SqliteSession() { sqlite3_close_v2(db_); }

std::shared_ptr<MemoryRecordset> SqliteSession::Query(const std::string& sql, bool readOnly,
                                                      int32_t maxRows) {
  auto rs = std::make_shared<MemoryRecordset>();
  bool haveResult = false;
  const char* tail = sql.c_str();
  const char* end = tail + sql.size();
  // Statements run in order; the first one with result columns fills the
  // recordset, as a batch does on a server.
  while (tail < end) {
    // A fresh Statement in each pass, so the previous one is finalized before the next is
    // prepared.
    Statement st;
    const char* next = nullptr;
    if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &st.stmt, &next) !=
        SQLITE_OK)
      RaiseSqlite(db_);
    tail = next;
    // Prepare leaves the statement null for text that holds no SQL, while still moving `next` past
    // it.
    if (st.stmt == nullptr) continue;  // blanks or a comment
    // sqlite3_stmt_readonly flags a statement that would write, and read-only mode refuses it
    // before it runs.
    if (readOnly && !sqlite3_stmt_readonly(st.stmt))
      Raise(kErroConsulta, "A consulta em modo de leitura não pode alterar dados.",
            kFonteLigacao);
    const int columns = sqlite3_column_count(st.stmt);
    // Statements without columns, and any result after the first one, are run to the end and their
    // rows discarded.
    if (columns == 0 || haveResult) {
      int rc;
      while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) RaiseSqlite(db_);
      continue;
    }
    haveResult = true;
    // Declared types first; a type of 0 means the declaration gave none.
    std::vector<ColumnType> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* declared = sqlite3_column_decltype(st.stmt, c);
      types[static_cast<size_t>(c)] = FromDeclaredType(declared ? declared : "");
    }
    // Rows are buffered as Cells because the type may depend on every value.
    std::vector<std::vector<Cell>> rows;
    int rc = SQLITE_DONE;
    // The limit is tested before stepping, so no extra row is fetched. With maxRows 2, the loop
    // stops after two rows with rc still SQLITE_ROW, and 0 or less means no limit.
    while ((maxRows <= 0 || static_cast<int32_t>(rows.size()) < maxRows) &&
           (rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
      std::vector<Cell> row(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        Cell& cell = row[static_cast<size_t>(c)];
        // The storage class is read before any other column call, which could convert the value.
        cell.storage = sqlite3_column_type(st.stmt, c);
        switch (cell.storage) {
          case SQLITE_INTEGER: cell.integer = sqlite3_column_int64(st.stmt, c); break;
          case SQLITE_FLOAT: cell.real = sqlite3_column_double(st.stmt, c); break;
          case SQLITE_TEXT:
          case SQLITE_BLOB: {
            // The pointer is taken before sqlite3_column_bytes, so the length is that of the same
            // form.
            const void* p = cell.storage == SQLITE_TEXT
                                ? static_cast<const void*>(sqlite3_column_text(st.stmt, c))
                                : sqlite3_column_blob(st.stmt, c);
            cell.bytes.assign(static_cast<const char*>(p),
                              static_cast<size_t>(sqlite3_column_bytes(st.stmt, c)));
            break;
          }
          default: break;
        }
      }
      rows.push_back(std::move(row));
    }
    // Stopping at the row limit leaves SQLITE_ROW, which is not an error.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSqlite(db_);

    for (int c = 0; c < columns; ++c) {
      auto& t = types[static_cast<size_t>(c)];
      // Only columns with no declared type are inferred from their values.
      if (t.type == 0) t = InferType(rows, static_cast<size_t>(c));
      // A declared INTEGER column holding a value beyond int32 is widened, so that Convert never
      // narrows it.
      if (t.type == adtype::kInteger) {
        for (const auto& row : rows) {
          const Cell& cell = row[static_cast<size_t>(c)];
          if (cell.storage == SQLITE_INTEGER &&
              (cell.integer < INT32_MIN || cell.integer > INT32_MAX)) {
            t = {adtype::kBigInt, FixedSize(adtype::kBigInt)};
            break;
          }
        }
      }
      // Text and binary columns without a declared length take the longest value. The value starts
      // at 1, so an empty column, or one with no rows, gets size 1.
      if ((IsTextType(t.type) || IsBinaryType(t.type)) && t.definedSize == 0) {
        // Undeclared length: the longest value read, as the size the data needs.
        int32_t longest = 1;
        for (const auto& row : rows) {
          const Cell& cell = row[static_cast<size_t>(c)];
          // Text length comes from text::Len; binary length is the byte count.
          const auto len = IsTextType(t.type) ? text::Len(cell.bytes) : cell.bytes.size();
          longest = std::max(longest, static_cast<int32_t>(len));
        }
        t.definedSize = longest;
      }
      rs->AppendField(sqlite3_column_name(st.stmt, c), t.type, t.definedSize);
    }
    // Fields must all be appended before Open, and rows are added only after it.
    rs->Open();
    for (const auto& row : rows) {
      std::vector<Variant> values;
      values.reserve(row.size());
      // `types` now holds the final type, so the conversion matches the field just appended.
      for (size_t c = 0; c < row.size(); ++c) values.push_back(Convert(row[c], types[c].type));
      rs->AddRow(std::move(values));
    }
    // The recordset is left on its first row.
    rs->MoveFirst();
  }
  return rs;
}

}  // namespace tarvonel::dataaccess
