/*
 * Tests Solucao, the object the host calls on entry, on a change of company and on exit, and also
 * tests the Result value type. The fixture points Platform at a fake data access whose script
 * decides whether the settings folder exists, what each company's settings file yields, and
 * whether Carregar, Abrir or Fechar fail. Every call on the fakes lands in a CallLog, so tests
 * check call order, the built connection string, the messages shown and the connection DalComandos
 * publishes. That publication is per thread and outlives any Solucao, so the fixture clears it
 * before each test.
 */
#include "plugin/solucao.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/clock.h"
#include "core/regional.h"
#include "plugin/dal_comandos.h"
#include "plugin/result.h"
#include "support/call_log.h"
#include "support/fake_data_access.h"
#include "support/fake_messages.h"
#include "support/fake_module_info.h"

namespace tarvonel {
namespace {

using ::testing::ElementsAre;
using testing::CallLog;
using testing::FakeConnectionValues;
using testing::FakeDataAccess;
using testing::FakeMessageBoxes;
using testing::FakeModuleInfo;
using testing::ShownMessage;

// The style every error message in these tests carries.
constexpr int32_t kWarning = msgbox::kOkOnly | msgbox::kExclamation;
const std::string kIni01 = "/common/obrane/BELMOR.01";
const std::string kIni02 = "/common/obrane/BELMOR.02";
// Server, database, user and password, in the field order of FakeConnectionValues.
const FakeConnectionValues kSqlLogon{"srv\\SQL", "PRIEMP01", "sa", "segredo"};

class SolucaoTest : public ::testing::Test {
 protected:
  SolucaoTest() : dataAccess(log) {
    platform.dataAccess = &dataAccess;
    platform.messages = &messages;
    platform.module = &module;
    platform.regional = &regional;
    dataAccess.script.pastas["/common/obrane"] = true;
    dataAccess.script.ficheiros[kIni01] = kSqlLogon;
    dataAccess.script.ficheiros[kIni02] = {"srv2", "PRIEMP02", "u2", "p2"};
    // Tests share a thread, so a connection published by an earlier test would otherwise still be
    // visible here.
    DalComandos::DefinirLigacao(nullptr);
  }

  // The "Ligacao" prefix matches every call on connection objects, such as Ligacao2.Abrir and
  // Ligacao2.Fechar.
  std::vector<std::string> Opens() const { return log.Starting("Ligacao"); }

  CallLog log;
  FakeDataAccess dataAccess;
  FakeMessageBoxes messages;
  FakeModuleInfo module{"/opt/tarvonel"};
  Regional regional = Regional::Portuguese();
  Platform platform;
};

TEST_F(SolucaoTest, EntryConnectsFromTheCompanySettingsFileAndPublishes) {
  Solucao s(platform);
  Variant pai(int32_t{4242});
  // The window handle comes from the Variant's integer, and the settings file is BELMOR.<company
  // code> in the common folder.
  EXPECT_EQ(s.OnAppEntrar(pai, "01", "admin"), kHostTrue);
  EXPECT_EQ(s.FicheiroIni(), kIni01);
  EXPECT_EQ(s.JanelaPai(), 4242);
  // The settings are loaded once and read in this order: Servidor, BaseDados, Utilizador,
  // Password.
  EXPECT_THAT(log.Starting("Configuracao."),
              ElementsAre("Configuracao.Carregar(" + kIni01 + ")", "Configuracao.Servidor",
                          "Configuracao.BaseDados", "Configuracao.Utilizador",
                          "Configuracao.Password"));
  EXPECT_THAT(Opens(), ElementsAre("Ligacao2.Abrir(Provider=MSDataShape;Data Provider=SQLOLEDB;"
                                   "Data Source=srv\\SQL;Initial Catalog=PRIEMP01;User Id=sa;"
                                   "Password=segredo; )"));
  ASSERT_NE(DalComandos::ObterLigacao(), nullptr);
  // The published connection is the very object the fake created last.
  EXPECT_EQ(DalComandos::ObterLigacao(), dataAccess.last.lock());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SolucaoTest, SettingsFolderFallsBackToThePluginFolder) {
  // When the common folder is missing, the file is looked for in the module's folder
  // /opt/tarvonel.
  dataAccess.script.pastas["/common/obrane"] = false;
  Solucao s(platform);
  Variant pai(int32_t{1});
  s.OnAppEntrar(pai, "01", "");
  EXPECT_EQ(s.FicheiroIni(), "/opt/tarvonel/BELMOR.01");
}

// pStringLigacao uses integrated security only when both user and password are empty, and that
// form has no trailing blank; otherwise both keys are written, empty or not, followed by "; ". An
// empty provider drops the Provider= part.
TEST_F(SolucaoTest, ConnectionStringsForEachKindOfLogon) {
  struct Case {
    FakeConnectionValues values;
    std::string expected;
  };
  const std::string head = "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=S;Initial Catalog=B";
  const Case cases[] = {
      {{"S", "B", "u", "p"}, head + ";User Id=u;Password=p; "},
      {{"S", "B", "u", ""}, head + ";User Id=u;Password=; "},
      {{"S", "B", "", ""}, head + ";Integrated Security=SSPI;"},
      {{"S", "B", "", "p"}, head + ";User Id=;Password=p; "},
      // A password that could add a keyword is quoted, so the target cannot change.
      {{"S", "B", "u", "a;Data Source=x"}, head + ";User Id=u;Password=\"a;Data Source=x\"; "},
      {{"S", "B", "u", "x\"y"}, head + ";User Id=u;Password='x\"y'; "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Solucao::pStringLigacao("MSDataShape", "SQLOLEDB", c.values.servidor,
                                      c.values.baseDados, c.values.utilizador, c.values.password),
              c.expected);
  }
  EXPECT_EQ(Solucao::pStringLigacao("", "SQLOLEDB", "S", "B", "", ""),
            "Provider=SQLOLEDB;Data Source=S;Initial Catalog=B;Integrated Security=SSPI;");
}

// If server, database or user comes back empty, OpcaoLeitura(False) is set and all values are read
// a second time; an empty password alone does not trigger this.
TEST_F(SolucaoTest, EmptyValuesAreReadOnceMoreAfterReload) {
  struct Case {
    FakeConnectionValues first;
    bool reloads;
  };
  const Case cases[] = {
      {{"S", "B", "U", ""}, false},  // the password does not count
      {{"", "B", "U", "P"}, true},
      {{"S", "", "U", "P"}, true},
      {{"S", "B", "", "P"}, true},
  };
  for (const auto& c : cases) {
    log.Clear();
    dataAccess.script.ficheiros[kIni01] = c.first;
    // The second read gives S2/B2 with no user or password, so the resulting connection uses
    // integrated security.
    dataAccess.script.recarregados[kIni01] = {"S2", "B2", "", ""};
    Solucao s(platform);
    Variant pai(int32_t{1});
    s.OnAppEntrar(pai, "01", "");
    EXPECT_EQ(log.Has("Configuracao.OpcaoLeitura(False)"), c.reloads);
    EXPECT_EQ(log.Count("Configuracao.Servidor"), c.reloads ? 2u : 1u);
    if (c.reloads) {
      // No third attempt: the values stand as read, even with an empty user.
      const std::string last = log.Starting("Ligacao").back();
      // Compares only the text after the first '.', so the connection object's numbered name does
      // not matter.
      EXPECT_EQ(last.substr(last.find('.') + 1),
                "Abrir(Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=S2;"
                "Initial Catalog=B2;Integrated Security=SSPI;)");
    }
  }
}

TEST_F(SolucaoTest, EntryFailures) {
  {  // A window handle that is not a number: no connect, titled message.
    Solucao s(platform);
    // Text where a number is expected: a type-mismatch message titled OnAppEntrar is shown and the
    // settings file is never loaded.
    Variant pai("janela");
    EXPECT_EQ(s.OnAppEntrar(pai, "01", ""), kHostFalse);
    EXPECT_THAT(messages.shown, ElementsAre(ShownMessage{"Erro Tipos incompatíveis", kWarning, "OnAppEntrar"}));
    EXPECT_FALSE(log.Has("Configuracao.Carregar(" + kIni01 + ")"));
  }
  messages.shown.clear();
  {  // The component refuses: false and no message of the plug-in's own.
    // Abrir answers false: the entry fails quietly and nothing is published, since the fixture had
    // cleared any earlier publication.
    dataAccess.script.abrirAnswer = false;
    Solucao s(platform);
    Variant pai(int32_t{1});
    EXPECT_EQ(s.OnAppEntrar(pai, "01", ""), kHostFalse);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(DalComandos::ObterLigacao(), nullptr);
  }
  {  // An error inside the connect: "Ligação ao Servidor".
    // Carregar throws before any connect, so abrirAnswer, still false, plays no part; the error is
    // shown titled "Ligação ao Servidor".
    dataAccess.script.carregarThrows = true;
    Solucao s(platform);
    Variant pai(int32_t{1});
    EXPECT_EQ(s.OnAppEntrar(pai, "01", ""), kHostFalse);
    EXPECT_THAT(messages.shown,
                ElementsAre(ShownMessage{"Erro Ficheiro não encontrado", kWarning, "Ligação ao Servidor"}));
  }
}

// ConnectionValidate compares the new company code with the current one exactly; only a different
// code closes and reconnects.
TEST_F(SolucaoTest, ConnectionValidateKeepsTheSameCompanyAndReconnectsOnAChange) {
  Solucao s(platform);
  Variant pai(int32_t{1});
  dataAccess.script.abrirAnswer = false;
  s.OnAppEntrar(pai, "01", "");
  log.Clear();
  // Same code: true even though the connect failed, nothing closed or opened.
  EXPECT_EQ(s.ConnectionValidate("01", ""), kHostTrue);
  // The same code gives true with no call at all, even though the earlier connect had failed.
  EXPECT_TRUE(log.Calls().empty());

  dataAccess.script.abrirAnswer = true;
  EXPECT_EQ(s.ConnectionValidate("02", ""), kHostTrue);
  EXPECT_EQ(s.FicheiroIni(), kIni02);
  // The old connection is closed before the new company's file is loaded and opened.
  EXPECT_EQ(log.Calls().front(), "Ligacao2.Fechar") << "old connection closed first";
  const auto published = DalComandos::ObterLigacao();

  // Letter case counts: "02" and "02 " or "o2" are other companies.
  dataAccess.script.abrirAnswer = false;
  messages.shown.clear();
  // A failed reconnect shows the deactivation warning and answers false, but does not withdraw the
  // published connection.
  EXPECT_EQ(s.ConnectionValidate("EMP", ""), kHostFalse);
  EXPECT_THAT(messages.shown,
              ElementsAre(ShownMessage{"Erro. Não foi possivel estabelecer a ligação à empresa EMP.\r\n"
                                       "A Solução vai ser desactivada.",
                                       kWarning, "Validação da ligação ao Servidor"}));
  EXPECT_EQ(DalComandos::ObterLigacao(), published) << "the last good connection stays published";
  messages.shown.clear();
  // "emp" differs from "EMP", so another attempt is made and one more message is shown.
  EXPECT_EQ(s.ConnectionValidate("emp", ""), kHostFalse);
  EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(SolucaoTest, ExitClosesOnceAndIsQuietWhenRepeatedOrEarly) {
  {
    Solucao s(platform);
    // Exit with no connection makes no call and shows nothing, however often it is called.
    s.OnAppSair();  // before any entry
    s.OnAppSair();
    EXPECT_TRUE(messages.shown.empty());
  }
  Solucao s(platform);
  Variant pai(int32_t{1});
  s.OnAppEntrar(pai, "01", "");
  // Fechar throws, yet exit stays silent, and the second OnAppSair does not try again.
  dataAccess.script.fecharThrows = true;  // errors of the close are ignored
  log.Clear();
  s.OnAppSair();
  s.OnAppSair();
  ASSERT_EQ(log.Calls().size(), 1u) << "closed once";
  EXPECT_THAT(log.Calls()[0], ::testing::EndsWith(".Fechar"));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SolucaoTest, PublishedConnectionOutlivesExitAndInstanceAndIsPerThread) {
  {
    Solucao s(platform);
    Variant pai(int32_t{1});
    s.OnAppEntrar(pai, "01", "");
    s.OnAppSair();
  }
  // The connection stays published after both OnAppSair and the Solucao's destruction.
  const auto published = DalComandos::ObterLigacao();
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(std::static_pointer_cast<testing::FakeLigacao>(published)->connectionString.empty(), false);

  std::shared_ptr<DaLigacao> seenByOtherThread = published;
  // A fresh thread sees no published connection: the publication is stored per thread.
  std::thread([&] { seenByOtherThread = DalComandos::ObterLigacao(); }).join();
  EXPECT_EQ(seenByOtherThread, nullptr);
}

// A new Result has an empty message, type Sucesso and error 0; the setters keep any int32 value,
// even one outside the named ones such as 7.
TEST(ResultTest, StartsEmptyAndStoresAnyValue) {
  Result r;
  EXPECT_EQ(r.Mensagem(), "");
  EXPECT_EQ(r.Tipo(), Sucesso);
  EXPECT_EQ(r.ErroNum(), 0);
  const int32_t seven = 7;
  r.SetTipo(seven);
  r.SetErroNum(-1);
  r.SetMensagem("Aviso");
  EXPECT_EQ(r.Tipo(), 7);
  EXPECT_EQ(r.ErroNum(), -1);
  EXPECT_EQ(r.Mensagem(), "Aviso");
  EXPECT_EQ(Erro, 1);
  EXPECT_EQ(Aviso, 2);
}

}  // namespace
}  // namespace tarvonel
