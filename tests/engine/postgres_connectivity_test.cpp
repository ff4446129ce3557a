// TestConnectivity against the throw-away PostgreSQL cluster of the
// data-access tests, through the data-access component and ODBC.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backends/dataaccess/component.h"
#include "backends/dataaccess/odbc_session.h"
#include "backends/profile/file_profile_strings.h"
#include "core/error.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

// Passed raw as the Password property and in Logon, so its semicolon, brace and quotes reach the
// connector's connection-string builder unescaped.
constexpr char kPassword[] = "Seg;re}do'\"x";  // as the fixture created it

// Reads the cluster's port from pg.env in the $ODBCSYSINI folder: the text after the PGTEST_PORT=
// prefix (12 characters) on the first line that has it, or empty when the variable is unset, the
// file is missing or no line matches, which SetUp turns into a failure.
std::string FixturePort() {
  const char* state = std::getenv("ODBCSYSINI");
  if (!state) return {};
  std::ifstream in(std::string(state) + "/pg.env");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("PGTEST_PORT=", 0) == 0) return line.substr(12);
  return {};
}

class PostgresConnectivity : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FixturePort();
    ASSERT_FALSE(port_.empty()) << "the PostgreSQL fixture did not start";
    auto options = dataaccess::DataAccessOptions::Defaults({"/nowhere", "/nowhere", {"/nowhere"}});
    // Maps the template provider SQLOLEDB to this ODBC driver name, so Controlador("SQLOLEDB") in
    // the connector lambda finds a driver.
    options.controladores["SQLOLEDB"] = "PostgreSQL Tarvonel";
    options.tempoLigacao = 2;
    component_ = std::make_unique<dataaccess::DataAccessComponent>(profile_, options);
    // The host makes ODBC connection strings from the component's options.
    const auto opts = component_->Options();
    connector_ = MakeDataConnector(component_.get(), "", [opts](const Logon& l) {
      dataaccess::OdbcLogon o;
      o.driver = opts.Controlador(l.provider);
      const auto comma = l.dataSource.find(',');
      o.host = l.dataSource.substr(0, comma);
      o.port = comma == std::string::npos ? "" : l.dataSource.substr(comma + 1);
      o.database = l.catalog;
      o.user = l.user;
      o.password = l.password;
      o.loginTimeoutSeconds = 2;
      return o.driver.empty() ? std::string() : dataaccess::OdbcConnectionString(o);
    });
  }

  // TestConnectivity of a one-table template logged on as the job does.
  bool Test(const std::string& table, const std::string& port, const std::string& password) {
    // Rewritten on every call, so each check sees only its own table name.
    std::ofstream(dir_ / "t.rpt") << "tarvonel-template 1\ntable " << table << "\n";
    RuntimeHarness rt(dir_ / "pdf");
    rt.services->connector = connector_;
    // Item is 1-based: this is the template's only table.
    auto t = rt.Open(dir_ / "t.rpt")->Database()->Tables()->Item(1);
    auto props = t->ConnectionProperties();
    props->Item("Provider")->Value("SQLOLEDB");
    props->Item("Data Source")->Value("127.0.0.1," + port);
    props->Item("User ID")->Value("tarvonel");
    props->Item("Password")->Value(password);
    props->Item("Initial Catalog")->Value("empresa01");
    return t->TestConnectivity();
  }

  std::string port_;
  TempFolder dir_;
  profile::FileProfileStrings profile_;
  std::unique_ptr<dataaccess::DataAccessComponent> component_;
  std::shared_ptr<DataConnector> connector_;
};

// Only the full right logon passes: a wrong password, a table the logon cannot query and port 1,
// where nothing answers within the 2 s login bound, each give false; a thrown error would fail the
// test.
TEST_F(PostgresConnectivity, TrueOnTheRightLogonFalseOtherwise) {
  EXPECT_TRUE(Test("clientes", port_, kPassword));
  EXPECT_FALSE(Test("clientes", port_, "errada"));
  EXPECT_FALSE(Test("fornecedores", port_, kPassword));
  EXPECT_FALSE(Test("clientes", "1", kPassword)) << "unreachable port";
}

TEST_F(PostgresConnectivity, LabelDataThroughOdbcWithTheCodeBound) {
  std::ofstream(dir_ / "etiqueta.rpt") << R"(tarvonel-template 1
title "Etiqueta PG"
page {
  paper-size 256
  custom-size 5669 2835
}
table clientes {
  provider "SQLOLEDB"
}
parameter Cliente {
  prompt "01Cliente"
  type string
}
select clientes.cliente = ?Cliente
area details {
  section {
    height 2000
    field 0 0 5000 300 clientes.nome
    field 0 300 5000 300 clientes.morada
    field 0 600 5000 300 clientes.limite_credito {
      decimals 2
    }
    field 0 900 5000 300 clientes.data_registo
  }
}
)";
  RuntimeHarness rt(dir_ / "pdf");
  rt.services->connector = connector_;
  // Opens the report afresh on each call, so each code gets its own parameter value, and returns
  // the TextItem texts in page and item order.
  const auto texts = [&](const std::string& code) {
    auto report = rt.Open(dir_ / "etiqueta.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo("127.0.0.1," + port_, "empresa01", "tarvonel", kPassword);
    report->ParameterFields()->Item(1)->AddCurrentValue(code);
    std::vector<std::string> out;
    for (const auto& page : LayOut(*report).pages)
      for (const auto& item : page.items)
        if (const auto* t = std::get_if<TextItem>(&item)) out.push_back(t->text);
    return out;
  };
  // limite_credito prints with two decimals, a comma and dot grouping, and the timestamp as
  // day-month-year; C002's row gives a name only, its other three fields adding no TextItem.
  EXPECT_EQ(texts("C001"), (std::vector<std::string>{"Irmãos Gonçalves, Lda.", "Rua da Açucena, 12",
                                                     "1.500,50", "17-05-2024 10:30:00"}));
  EXPECT_EQ(texts("C002"), (std::vector<std::string>{"Padaria São João"}));
  // The quote-laden code is bound as a value, so it matches no customer and nothing prints,
  // instead of widening the selection.
  EXPECT_TRUE(texts("C001' OR ''='").empty());
}

TEST_F(PostgresConnectivity, ImagesFromByteaColumns) {
  std::ofstream(dir_ / "artigos.rpt") << R"(tarvonel-template 1
table artigos {
  provider "SQLOLEDB"
}
parameter Artigo {
  type string
}
select artigos.artigo = ?Artigo
area details {
  section {
    height 2000
    image 0 0 1000 1000 artigos.foto
  }
}
)";
  RuntimeHarness rt(dir_ / "pdf");
  rt.services->connector = connector_;
  const auto images = [&](const std::string& code) {
    auto report = rt.Open(dir_ / "artigos.rpt");
    report->Database()->Tables()->Item(1)->SetLogOnInfo("127.0.0.1," + port_, "empresa01", "tarvonel", kPassword);
    report->ParameterFields()->Item(1)->AddCurrentValue(code);
    std::vector<std::shared_ptr<const Image>> out;
    for (const auto& page : LayOut(*report).pages)
      for (const auto& item : page.items)
        if (const auto* i = std::get_if<ImageItem>(&item)) out.push_back(i->image);
    return out;
  };
  // A001 decodes to an image 4 pixels wide, with pixel 5 checked by its packed value. A NULL foto
  // adds no ImageItem, and undecodable bytes fail the layout with an Error naming the field and
  // the accepted formats.
  const auto blue = images("A001");
  ASSERT_EQ(blue.size(), 1u);
  EXPECT_EQ(blue[0]->width, 4);
  EXPECT_EQ(blue[0]->pixels.at(5), 0xFF0000FFu);
  EXPECT_TRUE(images("A002").empty()) << "NULL prints nothing";
  try {
    images("A003");
    ADD_FAILURE() << "bytes that are no image";
  } catch (const Error& e) {
    EXPECT_EQ(e.Description(),
              "Imagem inválida no campo artigos.foto: formato de imagem desconhecido (esperado: PNG, JPEG ou SVG)");
  }
}

}  // namespace
}  // namespace tarvonel::engine
