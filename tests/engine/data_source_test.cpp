// Texts of a SQLite table as a report reads them: UTF-8 as stored, and the
// Windows-1252 bytes that legacy imports leave read as such; pictures stay
// bytes.
#include "engine/data/data_source.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

TEST(SqliteText, Windows1252BytesAreReadAsSuchAndUtf8AsItIs) {
  TempFolder dir;
  const std::string path = dir / "legado.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Bytes bound as text, as an import writes them, whatever they are.
  Exec(db, "CREATE TABLE Clientes (Cliente TEXT, Nome TEXT)");
  const std::pair<const char*, std::string> rows[] = {
      {"C1", "Concei\xE7\xE3o"},                    // Windows-1252
      {"C2", "Concei\xC3\xA7\xC3\xA3o"},            // UTF-8
      {"C3", "\x80 10 \x96 S\xE3o Jo\xE3o \x93x\x94"},  // the code page's own marks
      {"C4", "\xC3"},                               // a UTF-8 sequence cut short
      {"C5", "\xF0\x9F\x93\xA6 Caixa"},             // UTF-8 beyond the basic plane
  };
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Clientes VALUES (?, ?)", -1, &insert, nullptr);
  for (const auto& [code, name] : rows) {
    sqlite3_bind_text(insert, 1, code, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "CREATE TABLE Fotos (Foto BLOB)");
  Exec(db, "INSERT INTO Fotos VALUES (x'89504E47E9')");
  sqlite3_close(db);

  Logon logon;
  logon.dataSource = "legado.db";
  auto session = MakeDataConnector(nullptr, dir.Path())->Open(logon);
  Query q;
  q.sql = "SELECT Nome FROM Clientes ORDER BY Cliente";
  const DataSet names = session->Run(q);
  const char* expected[] = {"Conceição", "Conceição", "€ 10 – São João “x”", "Ã", "📦 Caixa"};
  ASSERT_EQ(names.rows.size(), std::size(expected));
  for (size_t r = 0; r < names.rows.size(); ++r) EXPECT_EQ(names.rows[r][0].AsString(), expected[r]) << r;

  q.sql = "SELECT Foto FROM Fotos";
  EXPECT_EQ(session->Run(q).rows.at(0).at(0).AsString(), "\x89PNG\xE9") << "bytes stay bytes";
}

}  // namespace
}  // namespace tarvonel::engine
