// The customer label from the host's operation to the runtime's print call,
// over doubles of the platform and the real settings-file backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/profile/file_profile_strings.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/dispatch.h"
#include "core/regional.h"
#include "plugin/dal_comandos.h"
#include "platform/window_manager.h"
#include "plugin/solucao.h"
#include "support/call_log.h"
#include "support/fake_data_access.h"
#include "support/fake_file_system.h"
#include "support/fake_form_designer.h"
#include "support/fake_messages.h"
#include "support/fake_module_info.h"
#include "support/fake_printers.h"
#include "support/fake_report_runtime.h"
#include "support/fake_viewer.h"

namespace tarvonel {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace tarvonel::testing;

// Holds the flags every warning in these tests carries: an OK button and the exclamation icon.
constexpr int32_t kWarning = msgbox::kOkOnly | msgbox::kExclamation;

// Wires each platform service to a double, except the settings, which go through the real
// file-backed reader. It also lays out a company settings file with a remembered label printer in
// a per-test temporary folder.
class EtiquetaClienteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the folder unique, and it is removed first in case an
    // earlier run left it behind.
    dir = fs::temp_directory_path() /
          ("etiqueta-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "obrane");
    ini = (dir / "obrane" / "BELMOR.01").string();
    // Binary mode keeps the CRLF endings. The remembered printer is spelled in lower case, unlike
    // the installed HP LaserJet.
    std::ofstream(ini, std::ios::binary) << "[Etiquetas]\r\nImpressora=hp laserjet\r\n";

    dataAccess.script.pastaComum = dir.string();
    dataAccess.script.pastas[(dir / "obrane").string()] = true;
    // Holds the four connection values the report logon must receive, matched by the first test to
    // data source, catalog, user and password.
    dataAccess.script.ficheiros[ini] = {"srv", "EMP01", "sa", "segredo"};
    files.AddFile("/opt/tarvonel/Crpt_Etiq.rpt");
    // Each printer is a name, a driver and a port; the label print selects the printer as driver,
    // name, port.
    printers.installed = {{"Zebra GK420", "zebra", "usb://1"}, {"HP LaserJet", "hpcups", "ipp://hp"}};

    // The fake report has the Clientes table and the 01Cliente string parameter that the label
    // fills with the customer code. Registering the runtime lets the plug-in create it by class
    // name.
    runtime.report = runtime.NewReport("Crpt_Etiq.rpt");
    runtime.report->AddTable("Clientes");
    runtime.report->AddParameter("01Cliente", crvalue::kString);
    runtime.Register(registry);

    platform.factory = &registry;
    platform.messages = &messages;
    platform.dataAccess = &dataAccess;
    platform.module = &module;
    platform.regional = &regional;
    platform.clock = &clock;
    platform.files = &files;
    platform.profile = &profile;
    platform.designer = &designer;
    platform.printers = &printers;
    platform.viewers = &viewers;
    platform.windows = &windows;
    // Clears the connection held by DalComandos so one test's connection cannot carry into the
    // next.
    DalComandos::DefinirLigacao(nullptr);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The host's API object with Cab.Terceiro.
  static Variant Api(Variant terceiro) {
    auto cab = std::make_shared<PropertyBag>();
    cab->Set("Terceiro", std::move(terceiro));
    auto api = std::make_shared<PropertyBag>();
    api->Set("Cab", Variant(cab));
    return Variant(api);
  }

  void Operacao(Solucao& s, Variant api, Variant operacao) {
    Variant empresa("01"), utilizador("admin");
    s.OnVistaVendasOperacao(api, empresa, utilizador, operacao);
  }

  // The user presses `button` in the printer dialog, after picking `select`.
  void UserPicks(const std::string& button, int select = -1) {
    // Runs when the dialog is shown. A select of -1 keeps the preselected entry; otherwise the
    // combo index is set before the button is clicked.
    designer.onShow = [button, select](FakeForm& form, FormEvents& events, int32_t) {
      if (select >= 0) form.controls.at("ComboBox1")->listIndex = static_cast<int16_t>(select);
      events.Click(button);
    };
  }

  std::string IniText() const {
    std::ifstream in(ini, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  struct RecordingWindows : WindowManager {
    // Records each reparenting request and reports 0.
    int64_t SetParent(int64_t child, int64_t parent) override {
      calls.push_back({child, parent});
      return 0;
    }
    std::vector<std::pair<int64_t, int64_t>> calls;
  };

  fs::path dir;
  std::string ini;
  CallLog log;
  FakeDataAccess dataAccess{log};
  FakeMessageBoxes messages;
  FakeModuleInfo module{"/opt/tarvonel"};
  Regional regional = Regional::Portuguese();
  FixedClock clock{MakeDate(2024, 5, 1)};
  FakeFileSystem files{log};
  profile::FileProfileStrings profile;
  FakeFormDesigner designer{log};
  FakePrinters printers{log};
  FakeViewerToolkit viewers{log};
  RecordingWindows windows;
  FakeReportRuntime runtime{log};
  ClassRegistry registry;
  Platform platform;
};

// Entering the app opens the published connection and returns kHostTrue. Operation 2001 with a
// customer then opens the dialog, which preselects the remembered printer, matched to the
// installed HP LaserJet despite the difference in case.
TEST_F(EtiquetaClienteTest, PrintsTheCustomerLabelOnTheChosenPrinter) {
  Solucao s(platform);
  Variant pai(int32_t{9001});
  ASSERT_EQ(s.OnAppEntrar(pai, "01", "admin"), kHostTrue);
  UserPicks("btConfirma");  // the remembered printer, preselected
  log.Clear();

  Operacao(s, Api(Variant("C0042")), Variant(int32_t{2001}));

  EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text;
  const auto& calls = log.Calls();
  EXPECT_THAT(calls, Contains("Create(CrystalRuntime.Application.10)"));
  EXPECT_THAT(calls, Contains("App.OpenReport(/opt/tarvonel/Crpt_Etiq.rpt)"));
  // Logon from the published connection.
  EXPECT_THAT(calls, Contains(HasSubstr("Table[Clientes]")));
  EXPECT_THAT(calls, Contains("Table[Clientes].ConnectionProperties(Data Source).Value=String:srv"));
  EXPECT_THAT(calls, Contains("Table[Clientes].ConnectionProperties(Initial Catalog).Value=String:EMP01"));
  EXPECT_THAT(calls, Contains("Table[Clientes].ConnectionProperties(User ID).Value=String:sa"));
  EXPECT_THAT(calls, Contains("Table[Clientes].ConnectionProperties(Password).Value=String:segredo"));
  EXPECT_THAT(calls, Contains("Param[01Cliente].AddCurrentValue(String:C0042)"));
  EXPECT_THAT(calls, Contains("Report[Crpt_Etiq.rpt].SelectPrinter(hpcups,HP LaserJet,ipp://hp)"));
  EXPECT_THAT(calls, Contains("Report[Crpt_Etiq.rpt].PrintOut(True)"));
  // The viewer form was loaded, captioned and parented, never shown.
  ASSERT_EQ(viewers.windows.size(), 1u);
  EXPECT_EQ(viewers.Last()->Caption(), "Etiqueta Cliente");
  EXPECT_FALSE(viewers.Last()->Visible());
  // The viewer's window is parented once, to the handle given as pai on entry.
  ASSERT_EQ(windows.calls.size(), 1u);
  EXPECT_EQ(windows.calls[0].first, 0x5150);
  EXPECT_EQ(windows.calls[0].second, 9001);
  // The confirmed printer is stored under its installed spelling.
  EXPECT_EQ(IniText(), "[Etiquetas]\r\nImpressora=HP LaserJet\r\n");
}

// Only operation 2001 with a readable, non-empty customer leads to the dialog. Operations 2000 and
// 2002 (even as a 16-bit value) and a missing or Nothing API object pass silently. An empty
// customer warns under the label caption, and a failure while reading shows Erro plus the
// description under OnVistaVendasOperacao. No case opens a dialog or prints.
TEST_F(EtiquetaClienteTest, OperationsThatPrintNothing) {
  Solucao s(platform);
  Variant pai(int32_t{1});
  s.OnAppEntrar(pai, "01", "");
  UserPicks("btConfirma");
  struct Case {
    std::string what;
    Variant api;
    Variant operacao;
    std::vector<ShownMessage> expected;
  };
  const std::vector<Case> cases = {
      {"operation 2000", Api(Variant("C1")), Variant(int32_t{2000}), {}},
      {"operation 2002", Api(Variant("C1")), Variant(int16_t{2002}), {}},
      {"no API object", Variant(), Variant(int32_t{2001}), {}},
      {"API object Nothing", Variant(ObjectPtr()), Variant(int32_t{2001}), {}},
      {"empty customer", Api(Variant("")), Variant(int32_t{2001}),
       {{"Não existe cliente definido.", kWarning, "Etiqueta de Cliente"}}},
      {"operation not a number", Api(Variant("C1")), Variant("x"),
       {{"Erro Tipos incompatíveis", kWarning, "OnVistaVendasOperacao"}}},
      {"customer unreadable", Api(Variant(Null{})), Variant(int32_t{2001}),
       {{"Erro Utilização inválida de Null", kWarning, "OnVistaVendasOperacao"}}},
      {"API without Cab", Variant(std::make_shared<PropertyBag>()), Variant(int32_t{2001}),
       {{"Erro O objecto não suporta esta propriedade ou método", kWarning,
         "OnVistaVendasOperacao"}}},
  };
  // Messages, forms and the log are cleared per case so each case is judged on its own, while the
  // same Solucao is reused across cases.
  for (const Case& c : cases) {
    messages.shown.clear();
    designer.forms.clear();
    log.Clear();
    Operacao(s, c.api, c.operacao);
    EXPECT_EQ(messages.shown, c.expected) << c.what;
    EXPECT_TRUE(designer.forms.empty()) << c.what << ": no dialog";
    EXPECT_FALSE(log.Has("Report[Crpt_Etiq.rpt].PrintOut(True)")) << c.what;
  }
}

// Even with the first printer picked, cancelling creates no report runtime and leaves the settings
// file byte for byte as before.
TEST_F(EtiquetaClienteTest, CancelPrintsAndStoresNothing) {
  Solucao s(platform);
  Variant pai(int32_t{1});
  s.OnAppEntrar(pai, "01", "");
  const std::string before = IniText();
  UserPicks("btCancelar", 0);
  log.Clear();
  Operacao(s, Api(Variant("C0042")), Variant(int32_t{2001}));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(runtime.created, 0);
  EXPECT_EQ(IniText(), before);
}

// When the connection cannot be opened, entry returns kHostFalse. The later label attempt then
// fails with the object-variable description under the label caption, before any runtime is
// created.
TEST_F(EtiquetaClienteTest, NoPublishedConnectionIsReportedAsALabelError) {
  Solucao s(platform);
  dataAccess.script.abrirAnswer = false;
  Variant pai(int32_t{1});
  EXPECT_EQ(s.OnAppEntrar(pai, "01", ""), kHostFalse);
  UserPicks("btConfirma");
  Operacao(s, Api(Variant("C0042")), Variant(int32_t{2001}));
  EXPECT_THAT(messages.shown, ElementsAre(ShownMessage{
                                  "Erro Variável de objecto ou variável de bloco With não definida",
                                  kWarning, "Etiqueta de Cliente"}));
  EXPECT_EQ(runtime.created, 0);
}

// With no printers installed the dialog confirms an empty name, so the report calls the runtime's
// own printer setup once instead of selecting a printer.
TEST_F(EtiquetaClienteTest, EmptyPrinterNameLetsTheUserPickInTheRuntimeSetup) {
  printers.installed.clear();  // the dialog can then answer no name
  Solucao s(platform);
  Variant pai(int32_t{1});
  s.OnAppEntrar(pai, "01", "");
  UserPicks("btConfirma");
  log.Clear();
  Operacao(s, Api(Variant("C0042")), Variant(int32_t{2001}));
  EXPECT_EQ(log.Count("Report[Crpt_Etiq.rpt].PrinterSetup()"), 1u);
  EXPECT_FALSE(log.Has("Report[Crpt_Etiq.rpt].SelectPrinter(hpcups,HP LaserJet,ipp://hp)"));
}

}  // namespace
}  // namespace tarvonel
