/*
 * Runs ODBC connections and queries through the wide-character API and reads each result whole
 * into a MemoryRecordset. Connect allocates a connection from the process-wide environment and
 * runs SQLDriverConnectW under a deadline, so a driver that hangs past the login time-out is given
 * up on. The handles then live in a shared Handles owned by the session. Query allocates a
 * statement, packs it with a reference to the handles into a shared Statement and runs Execute
 * under its own deadline. If that deadline passes, the session drops its handles and refuses later
 * queries. Execute finds the first result with columns, describes it, then fetches the rows
 * through ReadValue.
 */
#include "backends/dataaccess/odbc_session.h"

#include "core/deadline.h"
#include "core/sql_names.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "backends/dataaccess/column_types.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::dataaccess {
namespace {

// The conversions below reinterpret SQLWCHAR buffers as char16_t, which needs the two types to be
// the same size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

std::u16string Wide(std::string_view utf8) { return text::ToUtf16(utf8); }

SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// `units` counts UTF-16 code units, not bytes.
std::string Narrow(const SQLWCHAR* s, size_t units) {
  return text::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(s), units));
}

// The process's one ODBC environment.
SQLHENV Environment() {
  // A function-local static, initialised once on first use even with several threads. If the
  // allocation throws, the next call tries again.
  static SQLHENV env = [] {
    SQLHENV e = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
      Raise(err::kCannotCreateObject, "O gestor de controladores ODBC não está disponível.",
            kFonteLigacao);
    // ODBC 3 behaviour has to be requested before any connection handle is allocated from this
    // environment.
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return e;
  }();
  return env;
}

// The diagnostic records of a handle, joined. Drivers do not echo the
// password, but the caller still masks it.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  // Records are numbered from 1, and the loop stops at the first record SQLGetDiagRecW cannot
  // return.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message,
                                        static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    // `length` is the full message length and may be longer than the buffer. It is clamped to 1023
    // so a truncated message is read only up to its terminator.
    const size_t units = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)),
                                          std::size(message) - 1);
    std::string m = Narrow(message, units);
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    if (!out.empty()) out += "; ";
    out += m;
  }
  // Never empty, so a raised error always carries some text.
  return out.empty() ? "Erro desconhecido do controlador ODBC" : out;
}

// Frees its statement handle on destruction, so an exception in Execute or Query still releases
// it.
struct Stmt {
  SQLHSTMT h = SQL_NULL_HSTMT;
  ~Stmt() {
    if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
};

// Reads a whole character or binary column with SQLGetData in pieces.
// False for a NULL.
bool GetLong(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT cType, std::string& out) {
  out.clear();
  std::vector<char> buf(8192);
  // For wide text the driver writes a two-byte terminator into every piece, so a truncated piece
  // holds buf.size() - 2 data bytes. Binary data has no terminator.
  const size_t terminator = cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 0;
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(st, col, cType, buf.data(),
                                    static_cast<SQLLEN>(buf.size()), &ind);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) Raise(kErroConsulta, Diagnostics(SQL_HANDLE_STMT, st), kFonteLigacao);
    if (ind == SQL_NULL_DATA) return false;
    size_t got;
    // `ind` is the length still to come. When it is unknown or larger than the data room, the
    // buffer is full and the piece is truncated. For example, a 20000-byte blob arrives as 8192,
    // 8192 and then 3616 bytes.
    if (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > buf.size() - terminator)
      got = buf.size() - terminator;  // truncated: more to come
    else
      got = static_cast<size_t>(ind);
    // Drops an odd trailing byte so a UTF-16 unit is never split between pieces.
    if (cType == SQL_C_WCHAR) got -= got % sizeof(SQLWCHAR);
    out.append(buf.data(), got);
    // SQL_SUCCESS marks the last piece, while SQL_SUCCESS_WITH_INFO means truncated, so the loop
    // calls again. SQL_NO_DATA ends a column that was already read whole.
    if (rc == SQL_SUCCESS) break;
  }
  return true;
}

Variant BytesArray(const std::string& bytes) {
  // The bounds run from 0 to size - 1, so an empty value gives 0..-1, an empty array. Each byte is
  // stored as a 16-bit integer from 0 to 255.
  Array a(0, static_cast<int32_t>(bytes.size()) - 1);
  for (size_t i = 0; i < bytes.size(); ++i)
    a[static_cast<int32_t>(i)] = static_cast<int16_t>(static_cast<unsigned char>(bytes[i]));
  return a;
}

Variant ReadValue(SQLHSTMT st, SQLUSMALLINT col, int32_t type) {
  SQLLEN ind = 0;
  auto check = [&](SQLRETURN rc) {
    if (!SQL_SUCCEEDED(rc)) Raise(kErroConsulta, Diagnostics(SQL_HANDLE_STMT, st), kFonteLigacao);
  };
  // The C type requested follows the column's type code. Codes not listed fall through to the text
  // or binary reads below.
  switch (type) {
    case adtype::kBoolean: {
      SQLCHAR v = 0;
      check(SQLGetData(st, col, SQL_C_BIT, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return v != 0;
    }
    case adtype::kTinyInt:
    case adtype::kSmallInt: {
      SQLSMALLINT v = 0;
      check(SQLGetData(st, col, SQL_C_SSHORT, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return static_cast<int16_t>(v);
    }
    case adtype::kInteger: {
      SQLINTEGER v = 0;
      check(SQLGetData(st, col, SQL_C_SLONG, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return static_cast<int32_t>(v);
    }
    case adtype::kBigInt: {
      SQLBIGINT v = 0;
      check(SQLGetData(st, col, SQL_C_SBIGINT, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return static_cast<double>(v);
    }
    case adtype::kSingle:
    case adtype::kDouble: {
      double v = 0;
      check(SQLGetData(st, col, SQL_C_DOUBLE, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return v;
    }
    case adtype::kNumeric:
    case adtype::kDecimal:
    case adtype::kCurrency: {
      // As text, so no driver rounds through its own binary format.
      char buf[64] = {};
      check(SQLGetData(st, col, SQL_C_CHAR, buf, sizeof buf, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      double v = 0;
      const char* end = buf + ::strnlen(buf, sizeof buf);
      // Only text that yields no number from its start is returned as a string. "12.50" gives
      // 12.5.
      if (std::from_chars(buf, end, v).ec != std::errc()) return std::string(buf, static_cast<size_t>(end - buf));
      return v;
    }
    case adtype::kDBDate: {
      SQL_DATE_STRUCT v{};
      check(SQLGetData(st, col, SQL_C_TYPE_DATE, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return MakeDate(v.year, v.month, v.day);
    }
    case adtype::kDBTime: {
      SQL_TIME_STRUCT v{};
      check(SQLGetData(st, col, SQL_C_TYPE_TIME, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      // A time on its own is placed on 1899-12-30, day zero of the Automation date format.
      return MakeDate(1899, 12, 30, v.hour, v.minute, v.second);
    }
    case adtype::kDBTimeStamp: {
      SQL_TIMESTAMP_STRUCT v{};
      check(SQLGetData(st, col, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind));
      if (ind == SQL_NULL_DATA) return Null{};
      return MakeDate(v.year, v.month, v.day, v.hour, v.minute, v.second);
    }
    default: break;
  }
  std::string bytes;
  if (IsBinaryType(type)) {
    if (!GetLong(st, col, SQL_C_BINARY, bytes)) return Null{};
    return BytesArray(bytes);
  }
  // Everything else is read as UTF-16 and converted to UTF-8.
  if (!GetLong(st, col, SQL_C_WCHAR, bytes)) return Null{};
  return text::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(bytes.data()),
                                             bytes.size() / sizeof(char16_t)));
}

}  // namespace

// Shared through shared_ptr, so a statement still running on a worker keeps the connection alive
// after the session has let go of it.
struct OdbcSession::Handles {
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  bool readOnly = false;
  bool foldNames = false;  // the identifier rule of PostgreSQL
  // Replaced by the logon's query time-out once the connection succeeds.
  int queryTimeout = 30;
  ~Handles() {
    // `connected` is set only for a connect that succeeded, so a failed attempt is only freed and
    // never disconnected.
    if (connected) SQLDisconnect(dbc);
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
};

OdbcSession::OdbcSession(std::shared_ptr<Handles> h) : h_(std::move(h)) {}
OdbcSession::~OdbcSession() = default;

std::unique_ptr<DbSession> ConnectOdbc(const OdbcLogon& logon, std::string& reason) {
  return OdbcSession::Connect(logon, reason);
}

std::unique_ptr<OdbcSession> OdbcSession::Connect(const OdbcLogon& logon, std::string& reason) {
  auto h = std::make_unique<Handles>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, Environment(), &h->dbc))) {
    reason = "Não foi possível criar a ligação ODBC: " + Diagnostics(SQL_HANDLE_ENV, Environment());
    return nullptr;
  }
  // Zero or negative time-outs become 1 s, because 0 means no login time-out in ODBC.
  const auto timeout = static_cast<SQLULEN>(std::max(logon.loginTimeoutSeconds, 1));
  SQLSetConnectAttr(h->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
  SQLSetConnectAttr(h->dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout),
                    0);
  // Some drivers wait far longer than their login time-out (FreeTDS
  // resolving an instance, any driver against a server that accepts and
  // never answers): the time-out is held here, whatever the driver does.
  struct Attempt {
    std::unique_ptr<Handles> h;
    std::u16string in;
    SQLRETURN rc = SQL_ERROR;
  };
  // Shared with the worker: if the wait ends first, the worker still holds the handles and the
  // connection string until SQLDriverConnectW returns.
  auto attempt = std::make_shared<Attempt>();
  attempt->h = std::move(h);
  attempt->in = Wide(OdbcConnectionString(logon));
  // The deadline is the driver's time-out plus 300 ms, so a driver that keeps its own time-out
  // reports its own message first.
  const bool inTime = FinishWithin(
      std::chrono::seconds(timeout) + std::chrono::milliseconds(300),
      [attempt] {
        std::vector<SQLWCHAR> outBuf(1024);
        SQLSMALLINT outLen = 0;
        attempt->rc = SQLDriverConnectW(attempt->h->dbc, nullptr, W(attempt->in),
                                        static_cast<SQLSMALLINT>(attempt->in.size()), outBuf.data(),
                                        static_cast<SQLSMALLINT>(outBuf.size()), &outLen, SQL_DRIVER_NOPROMPT);
        // The completed string echoes the password: wipe both copies now.
        std::fill(attempt->in.begin(), attempt->in.end(), u'\0');
        std::fill(outBuf.begin(), outBuf.end(), 0);
      },
      [attempt] {
        // Sets `connected` from the late result, so ~Handles disconnects a connection that
        // succeeded after all, then frees the handles.
        attempt->h->connected = SQL_SUCCEEDED(attempt->rc);
        attempt->h.reset();
      });
  // The reason gives the time-out actually used, after the 1 s floor.
  if (!inTime) {
    reason = "O servidor não respondeu em " + std::to_string(timeout) + " s";
    return nullptr;
  }
  h = std::move(attempt->h);
  if (!SQL_SUCCEEDED(attempt->rc)) {
    reason = Diagnostics(SQL_HANDLE_DBC, h->dbc);
    return nullptr;
  }
  h->connected = true;
  h->queryTimeout = logon.queryTimeoutSeconds;
  SQLCHAR dbms[64] = {};
  SQLSMALLINT dbmsLength = 0;
  // foldNames is set from the DBMS name. If SQLGetInfo fails, it stays false and SQL is sent
  // unchanged.
  if (SQL_SUCCEEDED(SQLGetInfo(h->dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dbmsLength)))
    h->foldNames = FoldsIdentifiers(reinterpret_cast<const char*>(dbms));
  return std::unique_ptr<OdbcSession>(new OdbcSession(std::move(h)));
}

namespace {

// The driver's or the server's word for a statement cancelled for taking too
// long: ODBC's time-out states, and PostgreSQL's cancelled statement (its
// statement_timeout, or our own SQLCancel).
bool TimedOut(SQLHSTMT st) {
  // Reads only the five-character SQLSTATE of each record, with no message buffer. It answers
  // false at the first record that cannot be read.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, st, i, state, &native, nullptr, 0, &length))) return false;
    const std::string code = Narrow(state, 5);
    if (code == "HYT00" || code == "HYT01" || code == "57014") return true;
  }
}

// The statement in a message: on one line, and not a page long.
std::string Shown(const std::string& sql) {
  std::string line;
  for (char c : sql) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    // Runs of spaces, tabs and line breaks collapse to one space, and leading ones are dropped.
    // For example, "SELECT\n  a\nFROM t" becomes "SELECT a FROM t".
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line += blank ? ' ' : c;
  }
  line = text::Trim(line);
  // Cut at 200 characters as text::Len counts them, then "..." is appended.
  return text::Len(line) > 200 ? text::Left(line, 200) + "..." : line;
}

[[noreturn]] void RaiseTimeout(int seconds, const std::string& sql) {
  Raise(kTempoEsgotado,
        "A base de dados não respondeu em " + std::to_string(seconds) +
            " s (TempoConsulta) à consulta: " + Shown(sql),
        kFonteLigacao);
}

// One statement, shared by the caller and the thread that runs it: when the
// caller gives up, the thread owns it (and the connection) until it ends.
struct Statement {
  // Declared before `st` because members are destroyed in reverse order. The statement handle is
  // therefore freed while the connection it belongs to still exists.
  std::shared_ptr<void> connection;  // the session's handles
  Stmt st;                           // freed before the connection goes
  bool foldNames = false;
  int seconds = 30;
  std::string sql;
  int32_t maxRows = 0;
  std::shared_ptr<MemoryRecordset> rs;
};

void Execute(Statement& s) {
  SQLHSTMT st = s.st.h;
  auto fail = [&]() {
    // Time-out states raise kTempoEsgotado naming the statement; anything else raises the joined
    // diagnostics.
    if (TimedOut(st)) RaiseTimeout(s.seconds, s.sql);
    Raise(kErroConsulta, Diagnostics(SQL_HANDLE_STMT, st), kFonteLigacao);
  };
  // Quoted identifiers are folded only for servers that FoldsIdentifiers flagged at connect.
  std::u16string text = Wide(s.foldNames ? FoldQuotedIdentifiers(s.sql) : s.sql);
  const SQLRETURN rc = SQLExecDirectW(st, W(text), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA, such as a searched UPDATE that touches no rows, is not an error.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail();

  auto rs = std::make_shared<MemoryRecordset>();
  // The first result that has columns, as ADO opens it.
  SQLSMALLINT columns = 0;
  // Skips results without columns, such as row counts from earlier statements in the batch. When
  // no result is left, the closed recordset with no fields is returned.
  for (;;) {
    SQLNumResultCols(st, &columns);
    if (columns > 0) break;
    const SQLRETURN more = SQLMoreResults(st);
    if (more == SQL_NO_DATA) {
      s.rs = rs;
      return;
    }
    if (!SQL_SUCCEEDED(more)) fail();
  }
  std::vector<int32_t> types;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(st, c, name, static_cast<SQLSMALLINT>(std::size(name)),
                                       &nameLen, &sqlType, &size, &digits, &nullable)))
      fail();
    const auto t = FromOdbcType(sqlType, static_cast<int64_t>(size));
    // The name length is clamped to the 255 units the buffer holds before its terminator.
    const size_t units = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLen, 0)),
                                          std::size(name) - 1);
    rs->AppendField(Narrow(name, units), t.type, t.definedSize);
    types.push_back(t.type);
  }
  rs->Open();
  int32_t count = 0;
  for (;;) {
    // Checked before each fetch, so a maxRows of 2 fetches exactly two rows. The rest of the
    // result is dropped by SQLCloseCursor.
    if (s.maxRows > 0 && count >= s.maxRows) break;
    const SQLRETURN f = SQLFetch(st);
    if (f == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(f)) fail();
    std::vector<Variant> row;
    row.reserve(types.size());
    for (size_t c = 0; c < types.size(); ++c)
      row.push_back(ReadValue(st, static_cast<SQLUSMALLINT>(c + 1), types[c]));
    rs->AddRow(std::move(row));
    ++count;
  }
  // Closes the cursor so any unread rows and results are discarded before the statement handle is
  // freed.
  SQLCloseCursor(st);
  // Puts the current row back on the first one, since each AddRow left it on the last.
  rs->MoveFirst();
  s.rs = rs;
}

}  // namespace

std::shared_ptr<MemoryRecordset> OdbcSession::Query(const std::string& sql, bool readOnly,
                                                    int32_t maxRows) {
  // h_ is null only after an earlier time-out gave it up, so every later query fails at once and
  // shows the abandoned statement.
  if (!h_) {
    // The connection is still held by a statement that never ended.
    Raise(kTempoEsgotado,
          "A ligação deixou de responder a uma consulta anterior: " + Shown(abandonedSql_),
          kFonteLigacao);
  }
  // The access mode is set only when it changes; the last mode set is tracked in Handles.
  if (readOnly != h_->readOnly) {
    // A hint for drivers that can enforce it.
    SQLSetConnectAttr(h_->dbc, SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                          readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE)),
                      0);
    h_->readOnly = readOnly;
  }
  // At least 1 s, because 0 means no query time-out in ODBC.
  const int seconds = std::max(h_->queryTimeout, 1);
  auto s = std::make_shared<Statement>();
  s->connection = h_;
  s->foldNames = h_->foldNames;
  s->seconds = seconds;
  s->sql = sql;
  s->maxRows = maxRows;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h_->dbc, &s->st.h)))
    Raise(kErroConsulta, Diagnostics(SQL_HANDLE_DBC, h_->dbc), kFonteLigacao);
  SQLSetStmtAttr(s->st.h, SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0);
  // The driver is also asked to stop at maxRows, besides the count Execute keeps itself.
  if (maxRows > 0)
    SQLSetStmtAttr(s->st.h, SQL_ATTR_MAX_ROWS,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), 0);
  // The server ends the statement at the time-out and says so; a moment
  // later the wait ends here whatever the server does.
  if (!FinishWithinOrThrow(std::chrono::seconds(seconds) + std::chrono::seconds(1), [s] { Execute(*s); })) {
    SQLCancel(s->st.h);  // for the server's sake; the thread may stay blocked
    // The session gives up its share of the handles. The worker's Statement keeps them until it
    // ends, and every later Query reports this statement.
    abandonedSql_ = sql;
    h_.reset();
    RaiseTimeout(seconds, sql);
  }
  return s->rs;
}

}  // namespace tarvonel::dataaccess
