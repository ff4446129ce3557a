/*
 * Runs the data-access connection against SQLite database files in a temporary folder. SetUp
 * writes kSchema into a fresh database before each test. Open and PluginString connect the way the
 * plug-in does, and Query turns ExecutarConsulta's output argument into a return value. The tests
 * cover opening from a settings file, mapping declared and expression column types to classic
 * field types and sizes, error numbers and messages, read-only and row-capped queries, Abrir's
 * failure reasons with the password hidden, relative database names and MaskSecret.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "backends/dataaccess/component.h"
#include "backends/dataaccess/ligacao.h"
#include "backends/profile/file_profile_strings.h"
#include "core/connection_string.h"
#include "support/temp_folder.h"

namespace tarvonel::dataaccess {
namespace {

using testing::TempFolder;

// C001 fills every column, while C002 has values only in Cliente, Nome and Activo, so the tests
// can check typed values and nulls alike.
constexpr char kSchema[] = R"(
CREATE TABLE Clientes (Cliente VARCHAR(12) PRIMARY KEY, Nome NVARCHAR(60), Limite DECIMAL(12,2),
  Activo BIT, Registo DATETIME, Visitas INTEGER, Notas TEXT, Foto BLOB, Nascimento DATE);
INSERT INTO Clientes VALUES ('C001', 'Irmãos Gonçalves, Lda.', 1500.5, 1, '2024-05-17 10:30:00',
  3, 'ç ã', x'01FF', '1980-02-29');
INSERT INTO Clientes VALUES ('C002', 'Padaria São João', NULL, 0, NULL, NULL, NULL, NULL, NULL);
)";

class DaSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds the database with sqlite3 directly, without going through the code under test.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // The connection string as the plug-in builds it.
  static std::string PluginString(const std::string& servidor, const std::string& password) {
    // QuoteConnectionValue wraps the server and the password, so a ; or a quote inside them stays
    // part of the value.
    return "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=" +
           QuoteConnectionValue(servidor) + ";Initial Catalog=EMP01;User Id=sa;Password=" +
           QuoteConnectionValue(password) + "; ";
  }

  std::shared_ptr<Ligacao> Open() {
    auto lig = std::dynamic_pointer_cast<Ligacao>(component_.NovaLigacao());
    // EXPECT_TRUE rather than ASSERT_TRUE, because ASSERT_* cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(lig->Abrir(PluginString(database_, "x"))) << lig->Motivo();
    return lig;
  }

  // Returns the recordset that ExecutarConsulta stores in its output argument, and passes
  // emLeitura and opcoes through unchanged.
  static RecordsetPtr Query(DaLigacao& lig, const std::string& sql, bool emLeitura = true,
                            int32_t opcoes = 0) {
    RecordsetPtr rs;
    lig.ExecutarConsulta("", sql, rs, emLeitura, opcoes);
    return rs;
  }

  static DataAccessOptions Options(const std::string& pasta) {
    // Placeholder directories feed the built-in defaults, and the common folder becomes the test
    // folder, against which relative Data Source names resolve.
    DataAccessOptions o = DataAccessOptions::Defaults({"/nowhere", "/nowhere", {"/nowhere"}});
    o.pastaComum = pasta;
    return o;
  }

  TempFolder folder_;
  // Members are initialized in declaration order: database_ needs folder_, and component_ needs
  // profile_ and folder_, so this order must stay.
  std::string database_ = folder_ / "empresa.db";
  profile::FileProfileStrings profile_;
  DataAccessComponent component_{profile_, Options(folder_.Path())};
};

TEST_F(DaSqliteTest, OpensFromASettingsFileAndReadsPortugueseText) {
  const std::string ini = folder_ / "BELMOR.01";
  profile_.WritePrivateProfileString("Ligação", "Servidor", database_, ini);
  profile_.WritePrivateProfileString("Ligação", "Empresa", "EMP01", ini);
  profile_.WritePrivateProfileString("Ligação", "User", "sa", ini);
  // A password that holds ; and a quote shows that it survives both the settings file and the
  // quoted connection string.
  profile_.WritePrivateProfileString("Ligação", "Password", "a;b\"c", ini);

  auto cfg = component_.NovaConfiguracao();
  cfg->Carregar(ini);
  auto lig = component_.NovaLigacao();
  // The server read from the settings file is the database path itself.
  ASSERT_TRUE(lig->Abrir(PluginString(cfg->Servidor(), cfg->Password()))) << lig->Motivo();
  EXPECT_EQ(lig->Servidor(), database_);
  EXPECT_EQ(lig->BaseDados(), "EMP01");
  EXPECT_EQ(lig->Utilizador(), "sa");
  EXPECT_EQ(lig->Password(), "a;b\"c");

  auto rs = Query(*lig, "SELECT Nome FROM Clientes WHERE Cliente = 'C001'");
  EXPECT_EQ(rs->Value(0), Variant("Irmãos Gonçalves, Lda."));

  const std::string texto = "Conceição, Ação — ÀÉÎÕÜ €";
  EXPECT_FALSE(Query(*lig, "INSERT INTO Clientes (Cliente, Nome) VALUES ('C003', '" + texto + "')",
                     false)
                   ->IsOpen());  // no result columns: a closed recordset, as ADO gives
  EXPECT_EQ(Query(*lig, "SELECT Nome FROM Clientes WHERE Cliente = 'C003'")->Value(0),
            Variant(texto));
}

TEST_F(DaSqliteTest, FieldsCarryClassicTypesAndNulls) {
  auto lig = Open();
  auto rs = Query(*lig, "SELECT * FROM Clientes ORDER BY Cliente");
  // Foto is stored as the bytes 01 and FF, so it comes back as a two-element Array of int16_t
  // holding 1 and 255.
  Array foto(0, 1);
  foto[0] = int16_t{1};
  foto[1] = int16_t{255};
  // Declared types decide each field's type and size. For example, VARCHAR(12) gives kVarChar of
  // size 12, NVARCHAR(60) gives kVarWChar of 60 and DECIMAL(12,2) gives kNumeric of 19, while TEXT
  // and BLOB give the long types at their largest sizes.
  const struct {
    const char* name;
    int32_t type;
    int32_t size;
    Variant first;
  } fields[] = {
      {"Cliente", adtype::kVarChar, 12, "C001"},
      {"Nome", adtype::kVarWChar, 60, "Irmãos Gonçalves, Lda."},
      {"Limite", adtype::kNumeric, 19, 1500.5},
      {"Activo", adtype::kBoolean, 2, true},
      {"Registo", adtype::kDBTimeStamp, 16, MakeDate(2024, 5, 17, 10, 30, 0)},
      {"Visitas", adtype::kInteger, 4, int32_t{3}},
      {"Notas", adtype::kLongVarWChar, 1073741823, "ç ã"},
      {"Foto", adtype::kLongVarBinary, 2147483647, foto},
      {"Nascimento", adtype::kDBDate, 6, MakeDate(1980, 2, 29)},
  };
  ASSERT_EQ(rs->FieldCount(), static_cast<int32_t>(std::size(fields)));
  for (int32_t i = 0; i < rs->FieldCount(); ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(rs->Field(i).name, fields[i].name);
    EXPECT_EQ(rs->Field(i).type, fields[i].type);
    EXPECT_EQ(rs->Field(i).definedSize, fields[i].size);
    EXPECT_EQ(rs->Value(i), fields[i].first);
  }
  rs->MoveNext();
  EXPECT_EQ(rs->Value(3), Variant(false));
  // In C002, every column other than Cliente, Nome and Activo is null.
  for (int32_t i : {2, 4, 5, 6, 7, 8}) EXPECT_TRUE(rs->Value(i).IsNull()) << fields[i].name;
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());
}

TEST_F(DaSqliteTest, ExpressionColumnsTakeTheirTypeFromTheirValues) {
  auto lig = Open();
  // Expression columns have no declared type, so each one takes its type from its value in the
  // first row.
  auto rs = Query(*lig, "SELECT 1 AS Um, 2.5 AS D, 'abc' AS T, NULL AS N, 5000000000 AS G, "
                        "Visitas * 1 AS V FROM Clientes ORDER BY Cliente");
  // 5000000000 does not fit in 32 bits, so it becomes kBigInt and its value compares equal to the
  // double 5e9. A NULL column is reported as kVarWChar.
  const struct {
    int32_t type;
    Variant first;
  } expected[] = {{adtype::kInteger, int32_t{1}}, {adtype::kDouble, 2.5},
                  {adtype::kVarWChar, "abc"},     {adtype::kVarWChar, Null{}},
                  {adtype::kBigInt, 5e9},         {adtype::kInteger, int32_t{3}}};
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rs->Field(i).type, expected[i].type);
    EXPECT_EQ(rs->Value(i), expected[i].first);
  }
  // A text expression's defined size is the length of its value, so 'abc' gives 3.
  EXPECT_EQ(rs->Field(2).definedSize, 3);
}

TEST_F(DaSqliteTest, RejectedQueryRaisesTheDatabaseMessage) {
  auto lig = Open();
  try {
    Query(*lig, "SELECT * FROM Inexistente");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), kErroConsulta);
    EXPECT_NE(e.Description().find("no such table: Inexistente"), std::string::npos)
        << e.Description();
    // With an empty label the error source is just DaLigacao; a non-empty label is added after a
    // dot.
    EXPECT_EQ(e.Source(), "DaLigacao");
  }
  // Read-only queries may not write.
  EXPECT_THROW(Query(*lig, "DELETE FROM Clientes", true), Error);
  // The count is still 2, which shows that the refused DELETE removed nothing.
  EXPECT_EQ(Query(*lig, "SELECT COUNT(*) FROM Clientes")->Value(0), Variant(int32_t{2}));
  // opcoes caps the rows read.
  auto rs = Query(*lig, "SELECT Cliente FROM Clientes ORDER BY Cliente", true, 1);
  // With opcoes at 1 only the first row is read, so a single MoveNext reaches the end.
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());
}

TEST_F(DaSqliteTest, QueryOnAClosedConnectionRaises3704) {
  auto lig = component_.NovaLigacao();
  RecordsetPtr rs;
  try {
    // A connection that was never opened raises kRecordsetClosed.
    lig->ExecutarConsulta("", "SELECT 1", rs, true, 0);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kRecordsetClosed);
  }
  auto open = Open();
  open->Fechar();
  // After Fechar, queries raise again.
  EXPECT_THROW(open->ExecutarConsulta("", "SELECT 1", rs, true, 0), Error);
  open->Fechar();  // twice is harmless
}

TEST_F(DaSqliteTest, AbrirAnswersFalseWithAReasonThatHidesThePassword) {
  // The file holds the secret text, so the check below would catch a reason that quoted the file's
  // content.
  TempFolder::Write(folder_ / "texto.db", "isto não é uma base de dados, segredo1");
  const struct {
    std::string text;
    const char* reasonPart;
  } cases[] = {
      {PluginString(folder_ / "falta.db", "segredo1"), "O ficheiro da base de dados não existe"},
      {PluginString(folder_ / "texto.db", "segredo1"), "file is not a database"},
      {PluginString(folder_.Path(), "segredo1"), "A origem de dados não é um ficheiro"},
      {"Provider=SQLOLEDB;Data Source=s;Password=\"segredo1", "Cadeia de ligação inválida"},
      // A password "ab;segredo1=\"x" written unquoted: its tail reads as a keyword.
      {"Provider=SQLOLEDB;Data Source=s;Password=ab;segredo1=\"x", "Cadeia de ligação inválida"},
      {"Provider=SQLOLEDB;Password=segredo1", "Data Source"},
      {"Data Source=servidor1;Password=segredo1", "não indica o fornecedor"},
      {"Provider=ACME;Data Source=servidor1;Password=segredo1",
       "Não há controlador ODBC definido para o fornecedor ACME"},
      {"Provider=SQLOLEDB;Data Source=servidor1;Password=segredo1;Connect Timeout=x",
       "Tempo de ligação inválido"},
  };
  auto lig = std::dynamic_pointer_cast<Ligacao>(component_.NovaLigacao());
  // Each reason must name its fault without showing the password. The faults are a missing file, a
  // non-database file, a folder, an unclosed quote, a tail read as a keyword, no Data Source, no
  // provider, an unknown provider and a bad Connect Timeout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(lig->Abrir(PluginString(database_, "x")));
    EXPECT_FALSE(lig->Abrir(c.text));
    EXPECT_FALSE(lig->IsOpen());  // the earlier connection is closed by the new open
    EXPECT_NE(lig->Motivo().find(c.reasonPart), std::string::npos) << lig->Motivo();
    EXPECT_EQ(lig->Motivo().find("segredo1"), std::string::npos) << lig->Motivo();
  }
}

TEST_F(DaSqliteTest, RelativeDatabaseNamesAreTakenFromTheCommonFolder) {
  auto lig = component_.NovaLigacao();
  // empresa.db is found in the common folder, and because it names an existing file no Provider is
  // needed, unlike the servidor1 case above. With no User Id, the user stays empty.
  EXPECT_TRUE(lig->Abrir("Data Source=empresa.db;Integrated Security=SSPI")) << lig->Motivo();
  EXPECT_EQ(lig->Utilizador(), "");
  // An existing file counts whatever its name.
  std::filesystem::copy_file(database_, folder_ / "EMPRESA01");
  EXPECT_TRUE(lig->Abrir("Data Source=EMPRESA01")) << lig->Motivo();
}

// MaskSecret replaces each occurrence of the secret with **** only where no letter touches it on
// either side. An empty secret changes nothing.
TEST(MaskSecretTest, MasksThePasswordWhereItStandsApart) {
  const struct {
    const char* text;
    const char* secret;
    const char* expected;
  } cases[] = {
      {"login failed for pw 'Seg;re}do' and Seg;re}do", "Seg;re}do",
       "login failed for pw '****' and ****"},
      {"no such table: Inexistente", "x", "no such table: Inexistente"},
      {"x: bad", "x", "****: bad"},
      {"prefix;pw", ";pw", "prefix****"},  // edges that are not letters always match
      {"Ação", "ç", "Ação"},
      {"a pw b", "", "a pw b"},
  };
  // The x inside Inexistente and the ç inside Ação both touch letters, so they are left alone.
  for (const auto& c : cases) EXPECT_EQ(MaskSecret(c.text, c.secret), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvonel::dataaccess
