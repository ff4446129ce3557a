/*
 * Turns the template's CSV files into tables of an in-memory SQLite database for the report's
 * query. OpenCsvSession finds each table's file through CsvPath and reads it with ReadCsvFile,
 * which hands the bytes to ParseCsv. It then passes the header and rows to Load, which creates the
 * table and inserts each row through one prepared statement, all inside one transaction. ParseCsv
 * settles the encoding and separator before splitting records with Cursor, whose line count lets
 * each error raised through Bad name the file and line.
 */
#include "engine/data/csv_source.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/date.h"
#include "core/error.h"
#include "core/text.h"
#include "engine/data/query.h"

namespace tarvonel::engine {

namespace {

constexpr char kSource[] = "Tarvonel.Report";
// A spreadsheet's export is far below this; a larger file is no CSV table.
constexpr off_t kMaxBytes = off_t{1} << 30;

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Bad(const std::string& name, int line, const std::string& why) {
  Raise(err::kDatabase,
        "Ficheiro CSV " + name + (line > 0 ? ", linha " + std::to_string(line) : std::string()) + ": " + why, kSource);
}

// The line each byte offset is on, counted as the parser goes.
struct Cursor {
  std::string_view s;
  size_t i = 0;
  int line = 1;
  bool AtEnd() const { return i >= s.size(); }
  // Takes a line break at `i` (CR LF, LF or CR), if there is one.
  bool Break() {
    // CR LF counts as one break and a lone CR as one too: at the CR of a, CR, LF, b (i = 1), Break
    // leaves i = 3 and line = 2.
    if (i < s.size() && s[i] == '\r') {
      ++i;
      if (i < s.size() && s[i] == '\n') ++i;
      ++line;
      return true;
    }
    if (i < s.size() && s[i] == '\n') {
      ++i;
      ++line;
      return true;
    }
    return false;
  }
};

// Counts on the first line only, and a tie goes to the earlier of comma, semicolon and tab:
// "a;b,c" gives a comma, as does a line with none.
char FindSeparator(std::string_view s) {
  size_t counts[3] = {};
  const char seps[3] = {',', ';', '\t'};
  bool quoted = false;
  for (const char c : s) {
    // A quote toggles, so separators and line breaks inside a quoted header field neither count
    // nor end the line.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    for (int k = 0; k < 3; ++k)
      if (c == seps[k]) ++counts[k];
  }
  int best = 0;
  for (int k = 1; k < 3; ++k)
    if (counts[k] > counts[best]) best = k;
  return seps[best];
}

// The first line of `s` whose bytes are not UTF-8, or 0.
int FirstLineNotUtf8(std::string_view s) {
  int line = 1;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\n') {
      if (!text::IsValidUtf8(s.substr(start, i - start))) return line;
      ++line;
      start = i + 1;
    }
  }
  return 0;
}

}  // namespace

CsvData ParseCsv(std::string_view bytes, const CsvSourceDef& def, const std::string& name) {
  CsvData out;
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
    const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(nul), '\n'));
    const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                             (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    Bad(name, line, utf16 ? "está em UTF-16; guarde-o como UTF-8 ou Windows-1252 (CSV)"
                          : "tem um byte nulo: não é um ficheiro de texto");
  }
  const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) bytes.remove_prefix(3);
  std::string converted;
  if (def.encoding == "cp1252") {
    if (bom) Bad(name, 1, "começa pela marca de UTF-8, mas o modelo diz encoding \"cp1252\"");
    converted = text::FromCp1252(bytes);
    out.encoding = "cp1252";
  } else if (def.encoding == "utf-8" || bom || text::IsValidUtf8(bytes)) {
    if (const int line = FirstLineNotUtf8(bytes))
      Bad(name, line, "tem bytes que não são UTF-8 (o modelo diz encoding \"utf-8\")");
    converted.assign(bytes);
    out.encoding = "utf-8";
  } else {
    converted = text::FromCp1252(bytes);
    out.encoding = "cp1252";
  }
  out.separator = def.separator ? def.separator : FindSeparator(converted);
  const char sep = out.separator;

  Cursor c{converted};
  std::vector<std::string> record;
  bool first = true;
  while (!c.AtEnd()) {
    if (c.Break()) continue;  // a blank line
    const int startLine = c.line;
    record.clear();
    while (true) {
      std::string field;
      // A field is quoted only when its first character is a quote; a quote later in a plain field
      // is kept as it is.
      if (!c.AtEnd() && c.s[c.i] == '"') {
        const int quoteLine = c.line;
        ++c.i;
        while (true) {
          if (c.AtEnd()) Bad(name, quoteLine, "as aspas abertas nesta linha não se fecham");
          const char ch = c.s[c.i];
          if (ch == '"') {
            // A doubled quote inside quotes gives one: "a""b" reads as a"b.
            if (c.i + 1 < c.s.size() && c.s[c.i + 1] == '"') {
              field += '"';
              c.i += 2;
              continue;
            }
            ++c.i;
            break;
          }
          // A break inside quotes is kept as written (CR LF stays CR LF) and still moves the line
          // count on.
          if (ch == '\r' || ch == '\n') {
            const size_t from = c.i;
            c.Break();
            field.append(c.s.substr(from, c.i - from));
            continue;
          }
          field += ch;
          ++c.i;
        }
        // After the closing quote only the separator, a break or the end may follow: "ab"c raises
        // for the c.
        if (!c.AtEnd() && c.s[c.i] != sep && c.s[c.i] != '\r' && c.s[c.i] != '\n')
          Bad(name, c.line, "campo " + std::to_string(record.size() + 1) +
                                ": depois das aspas que o fecham vem \"" + std::string(1, c.s[c.i]) +
                                "\", e não o separador");
      } else {
        while (!c.AtEnd() && c.s[c.i] != sep && c.s[c.i] != '\r' && c.s[c.i] != '\n') field += c.s[c.i++];
      }
      record.push_back(std::move(field));
      // A separator starts another field, so a trailing one adds an empty field: a,b, has three.
      if (!c.AtEnd() && c.s[c.i] == sep) {
        ++c.i;
        continue;
      }
      c.Break();
      break;
    }
    if (first) {
      for (size_t k = 0; k < record.size(); ++k) {
        // Header names are trimmed, must be non-empty and must differ ignoring case: the header
        // Id,id raises.
        std::string h = text::Trim(record[k]);
        if (h.empty()) Bad(name, startLine, "a coluna " + std::to_string(k + 1) + " do cabeçalho não tem nome");
        for (const std::string& have : out.header)
          if (text::EqualsIgnoreCase(have, h)) Bad(name, startLine, "a coluna \"" + h + "\" aparece duas vezes no cabeçalho");
        out.header.push_back(std::move(h));
      }
      first = false;
      continue;
    }
    // The message names the separator in use, so a guessed one that split the file wrongly can be
    // seen.
    if (record.size() != out.header.size())
      Bad(name, startLine, std::to_string(record.size()) + (record.size() == 1 ? " campo" : " campos") +
                               ", mas o cabeçalho tem " + std::to_string(out.header.size()) + " (separador \"" +
                               (sep == '\t' ? std::string("tab") : std::string(1, sep)) + "\")");
    // record is cleared and reused, so the row is stored as a copy; lines stays parallel to rows
    // for later errors.
    out.rows.push_back(record);
    out.lines.push_back(startLine);
  }
  if (first) Bad(name, 0, "está vazio: falta a linha de cabeçalho com os nomes das colunas");
  return out;
}

std::string CsvPath(const std::string& templateFile, const std::string& file) {
  if (file.empty()) Raise(err::kDatabase, "Não foi indicado o ficheiro CSV", kSource);
  const std::string lower = text::LCase(file);
  const auto ends = [&](const char* ext) {
    const size_t n = std::strlen(ext);
    // The name must have something before the extension, compared without case: "Dados.CSV"
    // passes, ".csv" alone does not.
    return lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0;
  };
  if (!ends(".csv") && !ends(".txt") && !ends(".tsv"))
    Raise(err::kDatabase, "Ficheiro CSV não permitido: " + file + " (o nome acaba em .csv, .txt ou .tsv)", kSource);
  if (file.front() == '/') return file;
  // A value from outside stays beside the template.
  for (size_t start = 0; start <= file.size();) {
    const size_t slash = std::min(file.find('/', start), file.size());
    if (file.compare(start, slash - start, "..") == 0 && slash - start == 2)
      Raise(err::kDatabase, "Ficheiro CSV não permitido: " + file + " (um caminho relativo não sai da pasta do modelo com \"..\")",
            kSource);
    start = slash + 1;
  }
  const auto slash = templateFile.rfind('/');
  return slash == std::string::npos ? file : templateFile.substr(0, slash + 1) + file;
}

CsvData ReadCsvFile(const std::string& path, const CsvSourceDef& def) {
  // Non-blocking, so that a FIFO named here cannot hang the report.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) Raise(tarvonel::err::kFileNotFound, "Ficheiro CSV não encontrado: " + path, kSource);
    Raise(err::kDatabase, "Não foi possível abrir o ficheiro CSV " + path + ": " + std::strerror(e), kSource);
  }
  // Closes the descriptor whenever this scope ends, by return or by exception.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Checked on the open descriptor, so the file tested is the file read; a FIFO, device or
  // directory is refused here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    Raise(err::kDatabase, "Ficheiro CSV não permitido: " + path + " (não é um ficheiro normal)", kSource);
  if (st.st_size > kMaxBytes)
    Raise(err::kDatabase, "Ficheiro CSV demasiado grande: " + path + " (mais de 1 GiB)", kSource);
  std::string bytes;
  // The fstat size is only a first guess: reading goes on until read returns 0, adding 64 KiB when
  // the buffer fills, and the limit is checked on the bytes read.
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  while (true) {
    if (have == bytes.size()) bytes.resize(bytes.size() + 65536);  // it grew since
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      Raise(err::kDatabase, "Não foi possível ler o ficheiro CSV " + path + ": " + std::strerror(errno), kSource);
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (have > static_cast<size_t>(kMaxBytes))
      Raise(err::kDatabase, "Ficheiro CSV demasiado grande: " + path + " (mais de 1 GiB)", kSource);
  }
  bytes.resize(have);
  return ParseCsv(bytes, def, BaseName(path));
}

namespace {

// "1234,56", "1.234,56", "1,234.56", "-7", "1e3": the last of "," and "."
// is the decimal mark when both are there; one alone is the decimal mark.
bool ParseNumber(std::string_view s, double& out) {
  // Spaces and UTF-8 no-break spaces (C2 A0) are dropped as digit grouping: "1 234,5" becomes
  // "1234,5".
  std::string t;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == ' ') continue;
    if (ch == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {  // no-break space
      ++i;
      continue;
    }
    t += static_cast<char>(ch);
  }
  if (t.empty()) return false;
  // With both marks the later one is decimal: "1.234,56" and "1,234.56" both give 1234.56. A lone
  // mark is decimal, so "1.234" is 1.234 and "1.234.567" fails.
  const size_t comma = t.rfind(','), dot = t.rfind('.');
  char decimal = 0, group = 0;
  if (comma != std::string::npos && dot != std::string::npos) {
    decimal = comma > dot ? ',' : '.';
    group = comma > dot ? '.' : ',';
  } else if (comma != std::string::npos) {
    decimal = ',';
  } else if (dot != std::string::npos) {
    decimal = '.';
  }
  std::string plain;
  int decimals = 0;
  for (const char ch : t) {
    if (ch == group) continue;
    if (ch == decimal) {
      if (++decimals > 1) return false;
      plain += '.';
    } else {
      plain += ch;
    }
  }
  if (plain.front() == '+') plain.erase(0, 1);
  const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), out);
  return ec == std::errc() && ptr == plain.data() + plain.size() && std::isfinite(out);
}

// dd-mm-yyyy, dd/mm/yyyy, dd.mm.yyyy or yyyy-mm-dd, with an optional
// " hh:mm" or " hh:mm:ss"; as the ISO text the database keeps.
bool ParseDate(std::string_view s, std::string& iso) {
  int a = 0, b = 0, c = 0, h = 0, mi = 0, se = 0;
  char s1 = 0, s2 = 0, tail[2] = {};
  const std::string t = text::Trim(s);
  // n counts the fields matched: 5 for a date alone, 7 with hours and minutes, 8 with seconds;
  // other counts fail this pattern.
  int n = std::sscanf(t.c_str(), "%d%c%d%c%d %d:%d:%d%1s", &a, &s1, &b, &s2, &c, &h, &mi, &se, tail);
  if (n != 5 && n != 7 && n != 8) {
    n = std::sscanf(t.c_str(), "%d%c%d%c%dT%d:%d:%d%1s", &a, &s1, &b, &s2, &c, &h, &mi, &se, tail);
    if (n != 7 && n != 8) return false;
  }
  if (s1 != s2 || (s1 != '-' && s1 != '/' && s1 != '.')) return false;
  int y, m, d;
  // Year first only when the first number is above 31 with '-': "2024-03-05" is 5 March 2024,
  // while "2024/03/05" reads day first and fails the range check.
  if (a > 31 && s1 == '-') {
    y = a, m = b, d = c;
  } else {
    d = a, m = b, y = c;
  }
  // Years 100 to 9999; the day is bounded by DaysInMonth for that year and month.
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || mi > 59 || se > 59 ||
      h < 0 || mi < 0 || se < 0)
    return false;
  char buf[32];
  // With only hours and minutes, seconds stay 0: "05-03-2024 10:30" gives "2024-03-05 10:30:00".
  if (n >= 7)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, se);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  iso = buf;
  return true;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : "erro";
    sqlite3_free(message);
    Raise(err::kDatabase, why, kSource);
  }
}

void Load(sqlite3* db, const TableDef& table, const CsvData& data, const std::string& name,
          const std::vector<std::string>& used) {
  const CsvSourceDef& def = *table.csv;
  // Every column is text unless the template types it; template names match the header ignoring
  // case, and typing a column the header lacks raises with the header's names.
  std::vector<CsvColumnType> types(data.header.size(), CsvColumnType::Text);
  for (const CsvColumnDef& col : def.columns) {
    size_t k = 0;
    while (k < data.header.size() && !text::EqualsIgnoreCase(data.header[k], col.name)) ++k;
    if (k == data.header.size())
      Bad(name, 1, "o modelo dá o tipo da coluna \"" + col.name + "\", que o cabeçalho não tem (tem: " +
                       [&] {
                         std::string all;
                         for (const std::string& h : data.header) all += (all.empty() ? "" : ", ") + h;
                         return all;
                       }() + ")");
    types[k] = col.type;
  }
  // Every column the report uses from this table must be in the header; a missing one fails here,
  // naming the column and the header.
  for (const std::string& column : used) {
    bool found = false;
    for (const std::string& h : data.header) found = found || text::EqualsIgnoreCase(h, column);
    if (!found) {
      std::string all;
      for (const std::string& h : data.header) all += (all.empty() ? "" : ", ") + h;
      Bad(name, 1, "falta a coluna \"" + column + "\" da tabela " + table.name + " (o cabeçalho tem: " + all + ")");
    }
  }
  std::string create = "CREATE TABLE " + QuoteIdentifier(table.name) + " (";
  std::string insert = "INSERT INTO " + QuoteIdentifier(table.name) + " VALUES (";
  for (size_t k = 0; k < data.header.size(); ++k) {
    // kDecl is indexed by the CsvColumnType value, so its order must follow that enum's.
    static const char* const kDecl[] = {"TEXT", "NUMBER", "DATE"};
    create += (k ? ", " : "") + QuoteIdentifier(data.header[k]) + " " + kDecl[static_cast<int>(types[k])];
    insert += k ? ", ?" : "?";
  }
  Exec(db, create + ")");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) != SQLITE_OK)
    Raise(err::kDatabase, sqlite3_errmsg(db), kSource);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
  std::string iso;
  for (size_t r = 0; r < data.rows.size(); ++r) {
    const auto& row = data.rows[r];
    for (size_t k = 0; k < row.size(); ++k) {
      const int i = static_cast<int>(k + 1);
      const std::string& v = row[k];
      // A blank number or date, spaces only, becomes NULL; a text column keeps the value as
      // written, spaces and all.
      const bool blank = text::Trim(v).empty();
      switch (types[k]) {
        case CsvColumnType::Text:
          sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
          break;
        case CsvColumnType::Number: {
          double d = 0;
          if (blank) {
            sqlite3_bind_null(st, i);
          } else if (!ParseNumber(v, d)) {
            Bad(name, data.lines[r], "a coluna \"" + data.header[k] + "\" é um número e tem \"" + v + "\"");
          } else if (d == std::trunc(d) && std::fabs(d) <= 2147483647.0) {
            sqlite3_bind_int(st, i, static_cast<int>(d));
          } else {
            sqlite3_bind_double(st, i, d);
          }
          break;
        }
        case CsvColumnType::Date:
          if (blank) {
            sqlite3_bind_null(st, i);
          } else if (!ParseDate(v, iso)) {
            Bad(name, data.lines[r],
                "a coluna \"" + data.header[k] + "\" é uma data (dd-mm-aaaa ou aaaa-mm-dd) e tem \"" + v + "\"");
          } else {
            // SQLITE_TRANSIENT makes SQLite copy iso, since iso is rewritten for the next date
            // column of the same row before the step.
            sqlite3_bind_text(st, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
          }
          break;
      }
    }
    if (sqlite3_step(st) != SQLITE_DONE) Raise(err::kDatabase, sqlite3_errmsg(db), kSource);
    // reset lets the statement run again for the next row; each row rebinds all its fields, as
    // every row has the header's count.
    sqlite3_reset(st);
  }
}

}  // namespace

std::unique_ptr<QuerySession> OpenCsvSession(const Template& t, const ParameterValues& values) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    Raise(err::kDatabase, "sem memória para as tabelas CSV", kSource);
  }
  auto session = MakeSqliteSession(db);
  const std::vector<ColumnRef> used = UsedColumns(t);
  Exec(db, "BEGIN");
  for (const TableDef& table : t.tables) {
    if (!table.csv) continue;
    std::string file = table.csv->file;
    // A table named by a parameter takes the first of its values, which must be a non-empty
    // string.
    if (!table.csv->parameter.empty()) {
      const auto it = values.find(ParameterKey(table.csv->parameter));
      if (it == values.end() || it->second.empty() || !it->second.front().IsString() ||
          it->second.front().AsString().empty())
        Raise(err::kParameterWithoutValue, "O parâmetro " + table.csv->parameter + " não tem valor", kSource);
      file = it->second.front().AsString();
    }
    // A name from a parameter goes through CsvPath too, so it gets the same extension and ".."
    // rules.
    const std::string path = CsvPath(t.fileName, file);
    std::vector<std::string> columns;
    for (const ColumnRef& c : used)
      if (text::EqualsIgnoreCase(c.table, table.name)) columns.push_back(c.column);
    Load(db, table, ReadCsvFile(path, *table.csv), BaseName(path), columns);
  }
  Exec(db, "COMMIT");
  return session;
}

}  // namespace tarvonel::engine
