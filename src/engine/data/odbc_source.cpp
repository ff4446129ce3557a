#include "engine/data/odbc_source.h"

#include "core/deadline.h"
#include "core/sql_names.h"

#include <sql.h>
#include <sqlext.h>

#include <deque>

#include "core/date.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {

constexpr char kSource[] = "Tarvonel.Report";
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  SQLCHAR state[6], message[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) == SQL_SUCCESS; ++i) {
    if (!out.empty()) out += "; ";
    out += reinterpret_cast<char*>(message);
  }
  return out.empty() ? "erro ODBC" : out;
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The driver's or the server's word for a statement cancelled for taking too
// long: ODBC's time-out states, and PostgreSQL's cancelled statement (its
// statement_timeout, or our own SQLCancel).
bool TimedOut(SQLHSTMT st) {
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, i, state, &native, nullptr, 0, &length)); ++i) {
    const std::string code(reinterpret_cast<char*>(state), 5);
    if (code == "HYT00" || code == "HYT01" || code == "57014") return true;
  }
  return false;
}

[[noreturn]] void RaiseTimeout(int seconds, const Query& q) {
  std::string tables;
  int count = 0;
  for (const ColumnRef& c : q.columns) {
    if (c.table.empty() || (", " + tables + ", ").find(", " + c.table + ", ") != std::string::npos) continue;
    tables += (tables.empty() ? "" : ", ") + c.table;
    ++count;
  }
  const std::string what = count == 0 ? "à consulta do relatório"
                           : count == 1 ? "à consulta da tabela " + tables
                                        : "à consulta das tabelas " + tables;
  Raise(err::kQueryTimeout,
        "A base de dados não respondeu em " + std::to_string(seconds) + " s (TempoConsulta) " + what, kSource);
}

// The connection: closed when its last user lets go, which is the thread of
// a statement that never ended when the session gave up on it.
struct Connection {
  SQLHENV env;
  SQLHDBC dbc;
  Connection(SQLHENV e, SQLHDBC d) : env(e), dbc(d) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

// One run of a query, shared by the session and the thread that runs it.
struct Statement {
  std::shared_ptr<Connection> connection;
  SQLHSTMT st = SQL_NULL_HSTMT;  // freed before the connection goes
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Query query;
  bool foldNames = false;
  int seconds = 30;
  // PostgreSQL's ICU collation of the runtime's language, when the server
  // has one: looked for by the first query that could use it.
  bool findCollation = false;
  std::string collation;
  DataSet rows;
  ~Statement() {
    if (st != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st);
  }
};

class OdbcQuerySession : public QuerySession {
 public:
  OdbcQuerySession(SQLHENV env, SQLHDBC dbc, int queryTimeoutSeconds)
      : connection_(std::make_shared<Connection>(env, dbc)),
        seconds_(std::max(queryTimeoutSeconds, 1)) {
    SQLCHAR dbms[64] = {};
    SQLSMALLINT length = 0;
    if (Ok(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length))) {
      foldNames_ = FoldsIdentifiers(reinterpret_cast<const char*>(dbms));
      postgres_ = std::string(reinterpret_cast<const char*>(dbms)) == "PostgreSQL";
    }
  }

  // Every statement has the time-out: the driver is told, and the wait is
  // held here too, for a server that cannot honour it (a frozen backend).
  // A statement that outlives it is cancelled and left to its thread, which
  // then closes the connection; later runs raise the time-out at once.
  DataSet Run(const Query& q) override {
    if (!connection_) RaiseTimeout(seconds_, q);
    auto s = std::make_shared<Statement>();
    s->connection = connection_;
    s->query = q;
    s->foldNames = foldNames_;
    s->seconds = seconds_;
    s->findCollation = postgres_ && !collationKnown_ && q.sortable && q.orderAt != std::string::npos;
    s->collation = collation_;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, connection_->dbc, &s->st)))
      Raise(err::kDatabase, Diagnostics(SQL_HANDLE_DBC, connection_->dbc), kSource);
    SQLSetStmtAttr(s->st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds_)), 0);
    if (!FinishWithinOrThrow(std::chrono::seconds(seconds_) + std::chrono::seconds(1), [s] { Execute(*s); })) {
      SQLCancel(s->st);  // for the server's sake; the thread may stay blocked
      connection_.reset();
      RaiseTimeout(seconds_, q);
    }
    if (s->findCollation) {
      collationKnown_ = true;
      collation_ = s->collation;
    }
    return std::move(s->rows);
  }

 private:
  static void Execute(Statement& s) {
    SQLHSTMT st = s.st;
    auto fail = [&s]() {
      if (TimedOut(s.st)) RaiseTimeout(s.seconds, s.query);
      Fail(s.st);
    };
    const Query& q = s.query;
    if (s.findCollation) s.collation = FindCollation(st);
    std::string ordered;
    if (!s.collation.empty() && q.sortable && q.orderAt != std::string::npos) ordered = Ordered(s, q);
    std::u16string sql = text::ToUtf16(!ordered.empty() ? ordered : s.foldNames ? FoldQuotedIdentifiers(q.sql) : q.sql);
    if (!Ok(SQLPrepareW(st, reinterpret_cast<SQLWCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size())))) fail();
    // Bound buffers must stay put until the statement has run.
    std::deque<std::u16string> strings;
    std::deque<double> doubles;
    std::deque<SQLINTEGER> longs;
    std::deque<unsigned char> bits;
    std::deque<SQL_TIMESTAMP_STRUCT> stamps;
    std::deque<SQLLEN> lengths;
    for (size_t i = 0; i < q.params.size(); ++i) {
      const Variant& v = q.params[i];
      const auto n = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN rc;
      switch (v.Type()) {
        case VarType::Empty:
        case VarType::Null:
          lengths.push_back(SQL_NULL_DATA);
          rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &lengths.back());
          break;
        case VarType::Boolean:
          bits.push_back(v.AsBool() ? 1 : 0);
          lengths.push_back(0);
          rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &bits.back(), 0, &lengths.back());
          break;
        case VarType::Integer:
        case VarType::Long:
          longs.push_back(v.Type() == VarType::Long ? v.AsLong() : v.AsInteger());
          lengths.push_back(0);
          rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &longs.back(), 0, &lengths.back());
          break;
        case VarType::Double:
          doubles.push_back(v.AsDouble());
          lengths.push_back(0);
          rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &doubles.back(), 0, &lengths.back());
          break;
        case VarType::Date: {
          const DateParts p = SplitDate(v.AsDate());
          SQL_TIMESTAMP_STRUCT ts{};
          ts.year = static_cast<SQLSMALLINT>(p.year);
          ts.month = static_cast<SQLUSMALLINT>(p.month);
          ts.day = static_cast<SQLUSMALLINT>(p.day);
          ts.hour = static_cast<SQLUSMALLINT>(p.hour);
          ts.minute = static_cast<SQLUSMALLINT>(p.minute);
          ts.second = static_cast<SQLUSMALLINT>(p.second);
          stamps.push_back(ts);
          lengths.push_back(sizeof ts);
          rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0,
                                &stamps.back(), sizeof ts, &lengths.back());
          break;
        }
        case VarType::String: {
          strings.push_back(text::ToUtf16(v.AsString()));
          std::u16string& str = strings.back();
          lengths.push_back(static_cast<SQLLEN>(str.size() * sizeof(char16_t)));
          rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                std::max<SQLULEN>(1, str.size()), 0, str.data(),
                                static_cast<SQLLEN>(str.size() * sizeof(char16_t)), &lengths.back());
          break;
        }
        default:
          Raise(tarvonel::err::kTypeMismatch, kSource);
      }
      if (!Ok(rc)) fail();
    }
    const SQLRETURN exec = SQLExecute(st);
    if (!Ok(exec) && exec != SQL_NO_DATA) fail();
    SQLSMALLINT columns = 0;
    SQLNumResultCols(st, &columns);
    std::vector<SQLSMALLINT> types(columns);
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      SQLWCHAR name[256];
      SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(st, static_cast<SQLUSMALLINT>(c + 1), name, 256, &nameLength, &types[c], &size, &digits, &nullable);
    }
    DataSet out;
    out.columns = q.columns;
    out.ordered = !ordered.empty();
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) != SQL_NO_DATA) {
      if (!Ok(rc)) fail();
      std::vector<Variant> row;
      for (SQLSMALLINT c = 0; c < columns; ++c) row.push_back(Read(st, static_cast<SQLUSMALLINT>(c + 1), types[c]));
      out.rows.push_back(std::move(row));
    }
    s.rows = std::move(out);
  }

  // The server's ICU collation for Portuguese, or the root one (Portuguese
  // has no tailoring of its own), where the database's texts are UTF-8 (ICU
  // collations refuse other encodings); empty when there is none or the
  // question fails on an older server.
  static std::string FindCollation(SQLHSTMT st) {
    static const char16_t kSql[] =
        u"SELECT collname FROM pg_catalog.pg_collation WHERE collprovider = 'i' "
        u"AND collname IN ('pt-PT-x-icu', 'pt-x-icu', 'und-x-icu') AND pg_catalog.getdatabaseencoding() = 'UTF8' "
        u"ORDER BY collname = 'pt-PT-x-icu' DESC, collname = 'pt-x-icu' DESC LIMIT 1";
    std::string name;
    if (Ok(SQLExecDirectW(st, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(kSql)), SQL_NTS)) &&
        Ok(SQLFetch(st))) {
      const Variant v = Read(st, 1, SQL_WVARCHAR);
      if (v.IsString()) name = v.AsString();
    }
    SQLFreeStmt(st, SQL_CLOSE);
    return name;
  }

  // The query ordered by the server as the runtime orders: texts by the ICU
  // collation, Null first (last when descending), numbers and dates by
  // value. Empty (the query as it is, sorted by the runtime) when a key's
  // type is one the two order differently (booleans: the runtime puts True
  // first) or the columns cannot be told. The runtime checks the order it
  // gets, and sorts again if a pair is out of it: texts ICU finds equal but
  // bytes tell apart are where the server's order may differ.
  static std::string Ordered(Statement& s, const Query& q) {
    // Names folded as any query's; the collation's own name keeps its case.
    const auto fold = [&s](const std::string& sql) { return s.foldNames ? FoldQuotedIdentifiers(sql) : sql; };
    const std::string base = fold(q.sql.substr(0, q.orderAt));
    std::u16string probe = text::ToUtf16(base);
    SQLHSTMT st = s.st;
    SQLSMALLINT columns = 0;
    const bool described = Ok(SQLPrepareW(st, reinterpret_cast<SQLWCHAR*>(probe.data()), static_cast<SQLINTEGER>(probe.size()))) &&
                           Ok(SQLNumResultCols(st, &columns));
    std::string sql = base;
    for (size_t i = 0; described && i < q.order.size(); ++i) {
      const OrderTerm& o = q.order[i];
      if (o.column >= static_cast<size_t>(columns)) return {};
      const auto c = static_cast<SQLUSMALLINT>(o.column + 1);
      SQLLEN type = 0;
      char typeName[64] = {};
      SQLSMALLINT length = 0;
      if (!Ok(SQLColAttribute(st, c, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type)) ||
          !Ok(SQLColAttribute(st, c, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &length, nullptr)))
        return {};
      const std::string name = text::LCase(typeName);
      const bool isText = name == "text" || name == "varchar" || name == "bpchar" || name == "char" ||
                          name == "character varying" || name == "character" || name == "name";
      const bool isValue = type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_BIGINT ||
                           type == SQL_DECIMAL || type == SQL_NUMERIC || type == SQL_REAL || type == SQL_FLOAT ||
                           type == SQL_DOUBLE || type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP;
      if (!isText && !isValue) return {};
      const ColumnRef& ref = q.columns[o.column];
      sql += (i ? ", " : " ORDER BY ") + fold(QuoteIdentifier(ref.table) + "." + QuoteIdentifier(ref.column)) +
             (isText ? " COLLATE " + QuoteIdentifier(s.collation) : "") +
             (o.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST");
    }
    return described ? sql : std::string();
  }

  [[noreturn]] static void Fail(SQLHSTMT st) { Raise(err::kDatabase, Diagnostics(SQL_HANDLE_STMT, st), kSource); }

  // The column's bytes, read in pieces; false for Null.
  static bool Bytes(SQLHSTMT st, SQLUSMALLINT c, std::string& value) {
    char buf[8192];
    SQLLEN ind = 0;
    while (true) {
      const SQLRETURN rc = SQLGetData(st, c, SQL_C_BINARY, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA) break;
      if (!Ok(rc)) Fail(st);
      if (ind == SQL_NULL_DATA) return false;
      const size_t have = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > sizeof buf)
                              ? sizeof buf : static_cast<size_t>(ind);
      value.append(buf, have);
      if (rc == SQL_SUCCESS) break;
    }
    return true;
  }

  static Variant Read(SQLHSTMT st, SQLUSMALLINT c, SQLSMALLINT type) {
    SQLLEN ind = 0;
    switch (type) {
      case SQL_BIT: {
        unsigned char b = 0;
        if (!Ok(SQLGetData(st, c, SQL_C_BIT, &b, sizeof b, &ind))) Fail(st);
        return ind == SQL_NULL_DATA ? Variant(Null{}) : Variant(b != 0);
      }
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER: {
        SQLINTEGER v = 0;
        if (!Ok(SQLGetData(st, c, SQL_C_SLONG, &v, sizeof v, &ind))) Fail(st);
        return ind == SQL_NULL_DATA ? Variant(Null{}) : Variant(static_cast<int32_t>(v));
      }
      case SQL_BIGINT:
      case SQL_DECIMAL:
      case SQL_NUMERIC:
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE: {
        double v = 0;
        if (!Ok(SQLGetData(st, c, SQL_C_DOUBLE, &v, sizeof v, &ind))) Fail(st);
        return ind == SQL_NULL_DATA ? Variant(Null{}) : Variant(v);
      }
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!Ok(SQLGetData(st, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind))) Fail(st);
        if (ind == SQL_NULL_DATA) return Null{};
        return MakeDate(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
      }
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY: {
        // Bytes as they are (bytea, varbinary: an image, for one).
        std::string value;
        if (!Bytes(st, c, value)) return Null{};
        return value;
      }
      case SQL_CHAR:
      case SQL_VARCHAR:
      case SQL_LONGVARCHAR: {
        // Narrow text as the connection's bytes: a legacy database's
        // Windows-1252 ones, which a driver would refuse to widen, are read
        // as such; UTF-8 stays as it is.
        std::string value;
        if (!Bytes(st, c, value)) return Null{};
        return DatabaseText(std::move(value));
      }
      default: {
        std::u16string value;
        char16_t buf[1024];
        while (true) {
          const SQLRETURN rc = SQLGetData(st, c, SQL_C_WCHAR, buf, sizeof buf, &ind);
          if (rc == SQL_NO_DATA) break;
          if (!Ok(rc)) Fail(st);
          if (ind == SQL_NULL_DATA) return Null{};
          const size_t have = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= sizeof buf)
                                  ? sizeof buf / sizeof(char16_t) - 1
                                  : static_cast<size_t>(ind) / sizeof(char16_t);
          value.append(buf, have);
          if (rc == SQL_SUCCESS) break;
        }
        return text::FromUtf16(value);
      }
    }
  }

  std::shared_ptr<Connection> connection_;  // null once a statement was abandoned
  int seconds_;
  bool foldNames_ = false;  // the identifier rule of PostgreSQL
  bool postgres_ = false;
  bool collationKnown_ = false;
  std::string collation_;
};

}  // namespace

std::unique_ptr<QuerySession> OpenOdbcSession(const std::string& connectionString, int loginTimeoutSeconds,
                                               int queryTimeoutSeconds) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) Raise(err::kLogonFailed, "ODBC indisponível", kSource);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    Raise(err::kLogonFailed, "ODBC indisponível", kSource);
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(loginTimeoutSeconds)), 0);
  // The time-out is held here too, for drivers that wait longer than told;
  // an abandoned attempt frees its handles when the driver gives up.
  struct Attempt {
    SQLHENV env;
    SQLHDBC dbc;
    std::u16string in;
    SQLRETURN rc = SQL_ERROR;
  };
  auto attempt = std::make_shared<Attempt>(Attempt{env, dbc, text::ToUtf16(connectionString)});
  const bool inTime = FinishWithin(
      std::chrono::seconds(std::max(loginTimeoutSeconds, 1)) + std::chrono::milliseconds(300),
      [attempt] {
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        attempt->rc = SQLDriverConnectW(attempt->dbc, nullptr, reinterpret_cast<SQLWCHAR*>(attempt->in.data()),
                                        static_cast<SQLSMALLINT>(attempt->in.size()), out, 1024, &outLength,
                                        SQL_DRIVER_NOPROMPT);
        std::fill(attempt->in.begin(), attempt->in.end(), u'\0');
        std::fill(std::begin(out), std::end(out), 0);
      },
      [attempt] {
        if (Ok(attempt->rc)) SQLDisconnect(attempt->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, attempt->dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, attempt->env);
      });
  if (!inTime)
    Raise(err::kLogonFailed,
          "Não foi possível ligar à base de dados: o servidor não respondeu em " +
              std::to_string(std::max(loginTimeoutSeconds, 1)) + " s",
          kSource);
  if (!Ok(attempt->rc)) {
    const std::string why = Diagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    Raise(err::kLogonFailed, "Não foi possível ligar à base de dados: " + why, kSource);
  }
  return std::make_unique<OdbcQuerySession>(env, dbc, queryTimeoutSeconds);
}

}  // namespace tarvonel::engine
