/*
 * Supplies report rows from SQLite database files and picks between SQLite and ODBC for each
 * logon. DefaultConnector::Open sends a data source that IsDatabaseFile accepts to a read-only
 * SQLite handle wrapped in SqliteQuerySession; any other source gets a connection string from the
 * odbc callback and goes to OpenOdbcSession. SqliteQuerySession registers two collations when
 * built. Run may rewrite the query's ORDER BY to use them, then binds the parameters and turns
 * each column into a Variant, with parseable text in date-declared columns becoming a Date. Test
 * checks a logon by running a query on the table that returns no rows.
 */
#include "engine/data/data_source.h"

#include "engine/data/odbc_source.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "core/connection_string.h"
#include "engine/data/collation.h"
#include "core/date.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/data_access.h"

namespace tarvonel::engine {

// Valid UTF-8 comes back unchanged; otherwise every byte is read as a Windows-1252 character.
std::string DatabaseText(std::string bytes) {
  if (text::IsValidUtf8(bytes)) return bytes;
  return text::FromCp1252(bytes);
}

// Cheapest checks first: any slash counts as a path, then a known extension compared without case,
// then a stat of an existing regular file.
bool IsDatabaseFile(const std::string& dataSource) {
  if (dataSource.empty()) return false;
  if (dataSource.find('/') != std::string::npos) return true;
  const std::string lower = text::LCase(dataSource);
  for (const char* ext : {".db", ".db3", ".sqlite", ".sqlite3"}) {
    const std::string e = ext;
    // The name must be longer than the extension, so a bare ".db" does not match, while
    // "Vendas.SQLite" does.
    if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  struct stat st {};
  // The name is stat'ed as given, so a relative name is looked up from the process's working
  // directory, not from the base folder.
  return ::stat(dataSource.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

constexpr char kSource[] = "Tarvonel.Report";

// "yyyy-mm-dd" with an optional " hh:mm:ss" (or "T"), as SQLite keeps dates.
bool ParseIsoDate(const char* s, Date& out) {
  // Time fields start at zero, so a text holding only a date gives midnight.
  int y, mo, d, h = 0, mi = 0, se = 0;
  char sep = 0;
  // sscanf's count decides the form: 3 is a date alone; a date, any separator character and hh:mm
  // gives 6, and with :ss 7; a date followed by an unparseable character gives 4 and is refused.
  const int n = std::sscanf(s, "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &se);
  if (n != 3 && n < 6) return false;
  // Years run from 100 to 9999, and the day is checked against that month's length.
  if (mo < 1 || mo > 12 || d < 1 || y < 100 || y > 9999 || d > DaysInMonth(y, mo)) return false;
  out = MakeDate(y, mo, d, h, mi, se);
  return true;
}

std::string IsoText(Date d) {
  const DateParts p = SplitDate(d);
  char buf[32];
  // Midnight values print as the date alone, the form ParseIsoDate reads back with 3 conversions.
  if (p.hour || p.minute || p.second)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

// The runtime's collation of texts, for SQLite: bytes that are not UTF-8
// are read as Windows-1252, as the column's value is.
int CollateText(void*, int na, const void* a, int nb, const void* b) {
  // SQLite passes lengths, and the bytes are not NUL-terminated, so the views take explicit sizes.
  std::string_view x(static_cast<const char*>(a), static_cast<size_t>(na));
  std::string_view y(static_cast<const char*>(b), static_cast<size_t>(nb));
  std::string cx, cy;
  // cx and cy own the converted text so the views stay valid until the comparison.
  if (!text::IsValidUtf8(x)) x = cx = text::FromCp1252(x);
  if (!text::IsValidUtf8(y)) y = cy = text::FromCp1252(y);
  return CollateUtf8(x, y);
}

// Texts of a date column: those that read as dates first, by date, then
// the others by collation, as the runtime ranks dates before texts.
int CollateDateText(void*, int na, const void* a, int nb, const void* b) {
  // Copied into strings because ParseIsoDate needs NUL-terminated text.
  const std::string x(static_cast<const char*>(a), static_cast<size_t>(na));
  const std::string y(static_cast<const char*>(b), static_cast<size_t>(nb));
  Date dx, dy;
  const bool isX = ParseIsoDate(x.c_str(), dx), isY = ParseIsoDate(y.c_str(), dy);
  // Both dates: compared by serial number, so two texts for the same moment compare equal.
  if (isX && isY) return dx.serial < dy.serial ? -1 : dx.serial > dy.serial ? 1 : 0;
  // Exactly one is a date: the date sorts first.
  if (isX != isY) return isX ? -1 : 1;
  return CollateText(nullptr, na, a, nb, b);
}

constexpr char kTextCollation[] = "tarvonel_pt";
constexpr char kDateCollation[] = "tarvonel_pt_date";

class SqliteQuerySession : public QuerySession {
 public:
  explicit SqliteQuerySession(sqlite3* db) : db_(db) {
    // Registering loads nothing: ICU is opened by the first comparison of
    // texts beyond ASCII.
    sortable_ = sqlite3_create_collation_v2(db_, kTextCollation, SQLITE_UTF8, nullptr, CollateText, nullptr) ==
                    SQLITE_OK &&
                sqlite3_create_collation_v2(db_, kDateCollation, SQLITE_UTF8, nullptr, CollateDateText, nullptr) ==
                    SQLITE_OK;
  }
  // The session owns the handle from construction on.
  ~SqliteQuerySession() override { sqlite3_close(db_); }

  DataSet Run(const Query& q) override {
    sqlite3_stmt* st = nullptr;
    // Reordering needs the collations, a query marked sortable, at least one order term and a
    // known position (orderAt) where the ordering begins.
    const bool ordered = sortable_ && q.sortable && !q.order.empty() && q.orderAt != std::string::npos;
    const std::string sql = ordered ? Ordered(q) : q.sql;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Fail();
    // The guard finalizes the statement on every exit, including the throws from Bind, Fail and
    // Raise.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    // SQLite parameter numbers start at 1.
    for (size_t i = 0; i < q.params.size(); ++i) Bind(st, static_cast<int>(i + 1), q.params[i]);
    DataSet out;
    out.columns = q.columns;
    out.ordered = ordered;
    const int n = sqlite3_column_count(st);
    std::vector<bool> dateColumn(n);
    for (int c = 0; c < n; ++c) {
      const char* decl = sqlite3_column_decltype(st, c);
      const std::string d = decl ? text::UCase(decl) : "";
      // Declared types such as DATETIME or TIMESTAMP mark date columns; expressions have no
      // declared type and stay text.
      dateColumn[c] = d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::vector<Variant> row;
      row.reserve(n);
      for (int c = 0; c < n; ++c) row.push_back(Value(st, c, dateColumn[c]));
      out.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail();
    return out;
  }

 private:
  [[noreturn]] void Fail() { Raise(err::kDatabase, sqlite3_errmsg(db_), kSource); }

  // The query sorted by the runtime's order: texts by its collation, texts
  // of date columns as dates; Null first (last when descending), numbers
  // before texts, as SQLite and the runtime both rank them.
  std::string Ordered(const Query& q) {
    // Everything from orderAt on is dropped and replaced by the new ORDER BY.
    const std::string base = q.sql.substr(0, q.orderAt);
    sqlite3_stmt* probe = nullptr;
    // The probe is only prepared, never stepped, to read each ordered column's declared type.
    if (sqlite3_prepare_v2(db_, base.c_str(), -1, &probe, nullptr) != SQLITE_OK) Fail();
    std::string sql = base;
    for (size_t i = 0; i < q.order.size(); ++i) {
      const OrderTerm& o = q.order[i];
      const char* decl = sqlite3_column_decltype(probe, static_cast<int>(o.column));
      const std::string d = decl ? text::UCase(decl) : "";
      const bool date = d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos;
      const ColumnRef& c = q.columns[o.column];
      // A descending term on a column declared DATETIME gives ORDER BY, the quoted table and
      // column joined by a dot, COLLATE tarvonel_pt_date DESC; later terms follow a comma.
      sql += (i ? ", " : " ORDER BY ") + QuoteIdentifier(c.table) + "." + QuoteIdentifier(c.column) + " COLLATE " +
             (date ? kDateCollation : kTextCollation) + (o.descending ? " DESC" : "");
    }
    sqlite3_finalize(probe);
    return sql;
  }

  bool sortable_ = false;

  void Bind(sqlite3_stmt* st, int i, const Variant& v) {
    int rc = SQLITE_OK;
    switch (v.Type()) {
      case VarType::Empty:
      case VarType::Null: rc = sqlite3_bind_null(st, i); break;
      case VarType::Boolean: rc = sqlite3_bind_int(st, i, v.AsBool() ? 1 : 0); break;
      case VarType::Integer: rc = sqlite3_bind_int(st, i, v.AsInteger()); break;
      case VarType::Long: rc = sqlite3_bind_int(st, i, v.AsLong()); break;
      case VarType::Double: rc = sqlite3_bind_double(st, i, v.AsDouble()); break;
      // Dates are bound as the same ISO text that ParseIsoDate reads.
      case VarType::Date: {
        const std::string s = IsoText(v.AsDate());
        // SQLITE_TRANSIENT makes SQLite take its own copy, as s ends with this block.
        rc = sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
      }
      case VarType::String:
        rc = sqlite3_bind_text(st, i, v.AsString().c_str(), static_cast<int>(v.AsString().size()),
                               SQLITE_TRANSIENT);
        break;
      // Any other variant type raises a type mismatch.
      default: Raise(tarvonel::err::kTypeMismatch, kSource);
    }
    if (rc != SQLITE_OK) Fail();
  }

  static Variant Value(sqlite3_stmt* st, int c, bool dateColumn) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_NULL: return Null{};
      case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(st, c);
        // Integers within 32 bits become Integer values; wider ones become Double, exact up to
        // 2^53.
        if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
        return static_cast<double>(v);
      }
      case SQLITE_FLOAT: return sqlite3_column_double(st, c);
      case SQLITE_BLOB: {
        // Bytes as they are (an image, for one): a text would stop at a zero byte.
        const auto* b = static_cast<const char*>(sqlite3_column_blob(st, c));
        return std::string(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
      }
      default: {
        const char* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        Date d;
        // Text in a date-declared column becomes a Date only when it parses; other text stays
        // text.
        if (dateColumn && s && ParseIsoDate(s, d)) return d;
        return DatabaseText(s ? s : "");
      }
    }
  }

  sqlite3* db_;
};

class DefaultConnector : public DataConnector {
 public:
  DefaultConnector(DataAccess* da, std::string base, OdbcConnectionStringFor odbc, int loginTimeoutSeconds,
                   int queryTimeoutSeconds)
      : da_(da),
        base_(std::move(base)),
        odbc_(std::move(odbc)),
        loginTimeout_(loginTimeoutSeconds),
        queryTimeout_(std::max(queryTimeoutSeconds, 1)) {}

  std::unique_ptr<QuerySession> Open(const Logon& logon) override {
    if (!IsDatabaseFile(logon.dataSource)) {
      // No callback, or an empty answer, means no driver for the provider: the error names the
      // provider, never the password.
      std::string cs = odbc_ ? odbc_(logon) : std::string();
      if (cs.empty())
        Raise(err::kLogonFailed,
              "Não há controlador ODBC configurado para o fornecedor \"" + logon.provider + "\"", kSource);
      auto session = OpenOdbcSession(cs, loginTimeout_, queryTimeout_);
      // The copy of the connection string, which holds the password, is zeroed once the session is
      // open.
      std::fill(cs.begin(), cs.end(), '\0');
      return session;
    }
    const std::string path = Resolve(logon.dataSource);
    sqlite3* db = nullptr;
    // On failure SQLite may still hand back a handle, which is closed before raising; no handle
    // means it could not allocate one.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      const std::string why = db ? sqlite3_errmsg(db) : "sem memória";
      sqlite3_close(db);
      Raise(err::kLogonFailed, "Não foi possível abrir a base de dados " + path + ": " + why, kSource);
    }
    // Waits up to 5000 ms on a locked database before a statement gives up as busy.
    sqlite3_busy_timeout(db, 5000);
    return MakeSqliteSession(db);
  }

  bool Test(const Logon& logon, const std::string& table) override {
    // WHERE 1 = 0 returns no rows but still fails when the table does not exist.
    const std::string probe = "SELECT * FROM " + QuoteIdentifier(table) + " WHERE 1 = 0";
    if (IsDatabaseFile(logon.dataSource)) {
      // For files, any Error from opening or running means false.
      try {
        auto session = Open(logon);
        Query q;
        q.sql = probe;
        session->Run(q);
        return true;
      } catch (const Error&) {
        return false;
      }
    }
    // Server sources need the data-access component; without it the answer is false.
    if (!da_) return false;
    try {
      auto ligacao = da_->NovaLigacao();
      // Each value is quoted so that a semicolon in a password cannot break the string.
      std::string cs = "Provider=" + QuoteConnectionValue(logon.provider) +
                       ";Data Source=" + QuoteConnectionValue(logon.dataSource) +
                       ";Initial Catalog=" + QuoteConnectionValue(logon.catalog) +
                       ";User ID=" + QuoteConnectionValue(logon.user) +
                       ";Password=" + QuoteConnectionValue(logon.password) + ";";
      const bool open = ligacao->Abrir(cs);
      cs.assign(cs.size(), '\0');
      if (!open) return false;
      RecordsetPtr rs;
      try {
        ligacao->ExecutarConsulta("", probe, rs, true, 1);
      } catch (const Error& e) {
        // Waiting on a lock is no connection error.
        if (e.Number() != err::kQueryTimeout) throw;
      }
      if (rs) rs->Close();
      ligacao->Fechar();
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  std::string Resolve(const std::string& file) const {
    // Empty names and absolute paths are kept; relative names are joined to base_ when it is set.
    if (file.empty() || file[0] == '/' || base_.empty()) return file;
    return base_ + "/" + file;
  }

  DataAccess* da_;
  std::string base_;
  OdbcConnectionStringFor odbc_;
  int loginTimeout_;
  int queryTimeout_;
};

}  // namespace

std::unique_ptr<QuerySession> MakeSqliteSession(sqlite3* db) { return std::make_unique<SqliteQuerySession>(db); }

std::unique_ptr<DataConnector> MakeDataConnector(DataAccess* dataAccess, std::string baseFolder,
                                                 OdbcConnectionStringFor odbc, int loginTimeoutSeconds,
                                                 int queryTimeoutSeconds) {
  return std::make_unique<DefaultConnector>(dataAccess, std::move(baseFolder), std::move(odbc), loginTimeoutSeconds,
                                            queryTimeoutSeconds);
}

}  // namespace tarvonel::engine
