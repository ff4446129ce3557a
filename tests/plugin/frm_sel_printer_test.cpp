/*
 * Tests the printer-selection dialog frmSelPrinter against a fake form designer, a fake printer
 * list, a file-backed profile store in a per-test temporary folder and Portuguese regional
 * settings. A test writes the settings file, then calls Run, which installs an onShow hook,
 * creates the dialog, points it at the file and shows it modally. The hook records the combo box's
 * preselected index, optionally changes the selection, and then presses a button or closes the
 * form. Afterwards the test checks Cancelou, Impressora, the file's exact bytes and any message
 * boxes. Platform only points at fixture members, so a test may attach another fake, such as
 * message boxes, before calling Run.
 */
#include "plugin/frm_sel_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/profile/file_profile_strings.h"
#include "core/regional.h"
#include "support/call_log.h"
#include "support/fake_form_designer.h"
#include "support/fake_messages.h"
#include "support/fake_printers.h"

namespace tarvonel {
namespace {

namespace fs = std::filesystem;
using testing::CallLog;
using testing::FakeForm;
using testing::FakeFormDesigner;
using testing::FakePrinters;

// Reading in binary keeps the \r\n line ends and the single-byte Windows-1252 characters, so the
// text compares byte for byte with the expected strings.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class FrmSelPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so concurrent test processes or
    // tests neither share nor delete each other's files; remove_all first clears leftovers from an
    // aborted run.
    dir = fs::temp_directory_path() / ("selprinter-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ini = (dir / "BELMOR.01").string();
    // List order matters: indexes 0, 1 and 2 are Zebra GK420, HP LaserJet and PDF, which is what
    // Run's select argument and the expected preselections refer to.
    printers.installed = {{"Zebra GK420", "zebra", "usb://1"},
                         {"HP LaserJet", "hpcups", "ipp://hp"},
                         {"PDF", "virtual", "file:"}};
    // Platform holds raw pointers to fixture members, so every dialog a test creates must be gone
    // before the fixture is destroyed; test-body locals always are.
    platform.designer = &designer;
    platform.printers = &printers;
    platform.profile = &profile;
    platform.regional = &regional;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Truncates and writes the text unchanged; the temporary stream flushes and closes at the end of
  // the statement, before any dialog reads the file.
  void WriteIni(const std::string& text) { std::ofstream(ini, std::ios::binary) << text; }

  // Shows a dialog in which the user selects entry `select` (or leaves the
  // preselection when -1) and presses `button`; answers the dialog.
  std::unique_ptr<frmSelPrinter> Run(int select, const std::string& button,
                                     int16_t* preselected = nullptr) {
    // select and button are captured by value, while preselected and the fixture are captured by
    // reference; the pointer only has to live until ShowModal returns, which Run waits for.
    designer.onShow = [&, select, button](FakeForm& form, FormEvents& events, int32_t modal) {
      EXPECT_EQ(modal, kModal);
      auto combo = form.controls.at("ComboBox1");
      // Read before the selection is changed, so it reports what the dialog chose from the
      // settings file on its own.
      if (preselected) *preselected = combo->listIndex;
      if (select >= 0) combo->listIndex = static_cast<int16_t>(select);
      // "close" stands for the form's close box; any other text is the name of the control to
      // click, such as btConfirma or btCancelar.
      if (button == "close") events.ClosedByUser();
      else events.Click(button);
    };
    auto dlg = std::make_unique<frmSelPrinter>(platform);
    // The file name must be set before ShowModal, because the dialog reads the remembered printer
    // while it is being shown.
    dlg->FicheiroIni(ini);
    dlg->ShowModal();
    return dlg;
  }

  fs::path dir;
  std::string ini;
  CallLog log;
  FakeFormDesigner designer{log};
  FakePrinters printers{log};
  profile::FileProfileStrings profile;
  Regional regional = Regional::Portuguese();
  Platform platform;
};

TEST_F(FrmSelPrinterTest, DesignIsTheFixedDialog) {
  const FormDesign d = frmSelPrinter::Design();
  EXPECT_EQ(d.caption, "Seleção de Impressora");
  EXPECT_EQ(d.borderStyle, kBorderFixedDialog);
  EXPECT_FALSE(d.minButton || d.maxButton || d.showInTaskbar);
  EXPECT_TRUE(d.centerScreen);
  EXPECT_EQ(d.clientWidth, 6030);
  EXPECT_EQ(d.clientHeight, 1830);
  ASSERT_EQ(d.controls.size(), 4u);
  // Index 3 is the cancel button; index 1 is the combo box and index 0 its label, as checked
  // below.
  const ControlDesign& b = d.controls[3];
  EXPECT_EQ(b.name, "btCancelar");
  EXPECT_EQ(b.text, "Cancela");
  EXPECT_EQ(b.kind, ControlKind::Button);
  EXPECT_EQ(std::tie(b.left, b.top, b.width, b.height, b.tabIndex),
            std::make_tuple(1425, 1155, 1305, 480, int16_t{3}));
  EXPECT_EQ(d.controls[1].kind, ControlKind::ComboBox);
  EXPECT_EQ(d.controls[0].text, "Impressora:");
}

TEST_F(FrmSelPrinterTest, PreselectionFollowsTheRememberedPrinter) {
  struct Case {
    std::string iniText;  // empty: no file at all
    int16_t expected;
  };
  const Case cases[] = {
      {"", 0},                                             // nothing remembered
      {"[Etiquetas]\r\nImpressora=HP LaserJet\r\n", 1},    // remembered
      {"[etiquetas]\r\nimpressora=hp laserjet\r\n", 1},    // other letter case
      {"[Etiquetas]\r\nImpressora=Epson Velha\r\n", 0},    // no longer installed
      {"[Etiquetas]\r\nImpressora=HP LaserJet \r\n", 1},   // the file's blanks are not the name's
  };
  // Each case starts with no file and writes one only for non-empty text; -2 is never a valid
  // index, so a hook that did not run shows up as a mismatch.
  for (const Case& c : cases) {
    fs::remove(ini);
    if (!c.iniText.empty()) WriteIni(c.iniText);
    int16_t preselected = -2;
    auto dlg = Run(-1, "btCancelar", &preselected);
    EXPECT_EQ(preselected, c.expected) << c.iniText;
  }
}

TEST_F(FrmSelPrinterTest, ConfirmStoresTheChoiceAndCancelStoresNothing) {
  WriteIni("; impressoras\r\n[Etiquetas]\r\nImpressora=Epson Velha\r\n");
  const std::string before = ReadFile(ini);

  // Selects index 2 (PDF) and then cancels; the file must stay byte for byte as written.
  auto cancelled = Run(2, "btCancelar");
  EXPECT_TRUE(cancelled->Cancelou());
  EXPECT_EQ(ReadFile(ini), before);

  auto closed = Run(2, "close");  // the close box counts as a cancel
  EXPECT_TRUE(closed->Cancelou());
  EXPECT_EQ(ReadFile(ini), before);

  auto confirmed = Run(2, "btConfirma");
  EXPECT_FALSE(confirmed->Cancelou());
  EXPECT_EQ(confirmed->Impressora(), "PDF");
  // Only the value line is replaced: the comment line, the section header and the \r\n line ends
  // stay as they were.
  EXPECT_EQ(ReadFile(ini), "; impressoras\r\n[Etiquetas]\r\nImpressora=PDF\r\n");

  // Confirming the preselection writes the same name again.
  fs::remove(ini);
  // The remembered name differs from the installed one only in letter case, so it is preselected;
  // what gets stored is the installed printer's own spelling.
  WriteIni("[Etiquetas]\r\nImpressora=hp laserjet\r\n");
  auto again = Run(-1, "btConfirma");
  EXPECT_EQ(again->Impressora(), "HP LaserJet");
  EXPECT_EQ(ReadFile(ini), "[Etiquetas]\r\nImpressora=HP LaserJet\r\n");
}

// The settings file is Windows-1252: a name it cannot hold is used but not
// stored (it would read back as "?" and never match), and the user is told.
TEST_F(FrmSelPrinterTest, ANameTheSettingsFileCannotHoldIsUsedButNotRemembered) {
  // Attached after SetUp but before Run, because the dialog reads the platform when it is created.
  testing::FakeMessageBoxes messages;
  platform.messages = &messages;
  printers.installed = {{"Escritório", "hpcups", "ipp://a"}, {"Ετικέτες 2", "zebra", "usb://2"},
                        {"标签打印机", "zebra", "usb://3"}};
  const std::string before = "[Etiquetas]\r\nImpressora=Escrit\xF3rio\r\n";  // Windows-1252
  // Indexes 1 and 2 hold names with characters that Windows-1252 lacks; each is confirmed from the
  // same starting file and must yield exactly one information message naming that printer.
  for (int select : {1, 2}) {
    WriteIni(before);
    auto dlg = Run(select, "btConfirma");
    EXPECT_EQ(dlg->Impressora(), printers.installed[select].deviceName);
    EXPECT_EQ(ReadFile(ini), "[Etiquetas]\r\nImpressora=Escrit\xF3rio\r\n") << "the earlier choice stays";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_THAT(messages.shown[0].text, ::testing::HasSubstr(printers.installed[select].deviceName));
    EXPECT_THAT(messages.shown[0].text, ::testing::HasSubstr("não fica memorizada"));
    EXPECT_EQ(messages.shown[0].style, msgbox::kInformation);
    // Cleared so that the next iteration again expects exactly one message.
    messages.shown.clear();
  }
  // Accents of the code page are kept, and said nothing about.
  auto latin = Run(0, "btConfirma");
  // Index 0's name encodes to the same bytes already stored, so the file reads back unchanged and
  // no message is shown.
  EXPECT_EQ(ReadFile(ini), "[Etiquetas]\r\nImpressora=Escrit\xF3rio\r\n");
  EXPECT_TRUE(messages.shown.empty());
}

// A print-service outage must not erase the company's choice.
TEST_F(FrmSelPrinterTest, NoPrinterInstalledAnswersAnEmptyNameAndStoresNothing) {
  printers.installed.clear();
  WriteIni("[Etiquetas]\r\nImpressora=HP LaserJet\r\n");
  // With nothing listed, confirming still counts as not cancelled, yet the empty name is not
  // written over the remembered one.
  auto dlg = Run(-1, "btConfirma");
  EXPECT_FALSE(dlg->Cancelou());
  EXPECT_EQ(dlg->Impressora(), "");
  EXPECT_EQ(ReadFile(ini), "[Etiquetas]\r\nImpressora=HP LaserJet\r\n");
}

TEST_F(FrmSelPrinterTest, AFailingPrinterListReachesTheCaller) {
  // Makes the fake's Installed call fail with err::kAutomation; ShowModal must let it out as an
  // Error.
  printers.failures.Fail("Installed", err::kAutomation);
  frmSelPrinter dlg(platform);
  dlg.FicheiroIni(ini);
  EXPECT_THROW(dlg.ShowModal(), Error);
}

}  // namespace
}  // namespace tarvonel
