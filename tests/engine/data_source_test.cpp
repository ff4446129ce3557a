// Texts of a SQLite table as a report reads them: UTF-8 as stored, and the
// Windows-1252 bytes that legacy imports leave read as such; pictures stay
// bytes.
#include "engine/data/data_source.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/data/query.h"
#include "engine/layout/grouping.h"
#include "engine/template/template_loader.h"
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


// Sorting in the database gives the runtime's own order: awkward Portuguese
// keys (accents, case, ç, blanks, digits, empty, Null, numbers, a
// Windows-1252 legacy text, dates as text) in a grouped and ordered query
// come back from SQLite as the in-memory sort puts them, and say so.
TEST(SqliteOrder, TheDatabaseSortsAsTheRuntimeDoes) {
  TempFolder dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "ordem.db").c_str(), &db), SQLITE_OK);
  Exec(db, "CREATE TABLE T (Id INTEGER, Nome TEXT, Dia DATE)");
  const char* names[] = {"évora", "Évora", "Evora", "evora", "Ç", "c", "cz", "Ca", "ça", " a", "a b", "ab", "a-b",
                         "10", "9", "", "Zé", "ZE", "zebra", "Ângela", "Angela", "ângulo", "Concei\xE7\xE3o",
                         "Conceicao", "São João", "Sao Joao", "x\ty", "Ω", "é", "e"};
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?, ?)", -1, &insert, nullptr);
  const char* days[] = {"2024-06-01", "2024-6-2", "2023-12-31 10:00:00", "não é data", ""};
  int id = 0;
  const auto row = [&](auto bindName) {
    sqlite3_bind_int(insert, 1, id);
    bindName();
    if (id % 6 == 5) sqlite3_bind_null(insert, 3);
    else sqlite3_bind_text(insert, 3, days[id % 5], -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
    ++id;
  };
  for (int copy = 0; copy < 2; ++copy) {
    for (const char* n : names) row([&] { sqlite3_bind_text(insert, 2, n, -1, SQLITE_STATIC); });
    row([&] { sqlite3_bind_null(insert, 2); });
    row([&] { sqlite3_bind_int(insert, 2, 42); });
    row([&] { sqlite3_bind_double(insert, 2, -1.5); });
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);

  for (const char* order : {"group G {\n  by T.Nome\n}\norder T.Dia\norder T.Id\n",
                            "group G {\n  by T.Nome descending\n}\norder T.Id\n",
                            "order T.Dia\norder T.Nome\norder T.Id\n"}) {
    const Template t = ParseTemplate(
        std::string("tarvonel-template 1\ntable T {\n  data-source \"ordem.db\"\n}\n") + order +
            "area details {\n  section {\n    height 10\n    field 0 0 10 10 T.Nome\n  }\n}\n",
        dir / "t.rpt");
    Logon logon;
    logon.dataSource = "ordem.db";
    auto session = MakeDataConnector(nullptr, dir.Path())->Open(logon);
    const Query q = BuildQuery(t, {});
    ASSERT_TRUE(q.sortable);
    const DataSet fromDatabase = session->Run(q);
    EXPECT_TRUE(fromDatabase.ordered);
    Query unordered = q;
    unordered.sql = q.sql.substr(0, q.orderAt) + " ORDER BY random()";
    unordered.sortable = false;
    DataSet inMemory = session->Run(unordered);
    ASSERT_FALSE(inMemory.ordered);
    SortRows(t, inMemory);
    ASSERT_EQ(fromDatabase.rows.size(), inMemory.rows.size());
    const int idColumn = fromDatabase.Index({"T", "Id"});
    for (size_t r = 0; r < inMemory.rows.size(); ++r)
      EXPECT_EQ(fromDatabase.rows[r][idColumn].AsLong(), inMemory.rows[r][idColumn].AsLong()) << order << " row " << r;
  }
}

}  // namespace
}  // namespace tarvonel::engine
