// Designed forms on the console, with the printer choice dialog itself: the
// printers numbered, the remembered one marked, Enter confirms it, a number
// picks another, "c", Esc or the end of the input cancel.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/console/designer.h"
#include "backends/profile/file_profile_strings.h"
#include "console_fixture.h"
#include "core/text.h"
#include "platform/platform.h"
#include "plugin/frm_sel_printer.h"

namespace tarvonel::console {
namespace {

using testing::Rig;

class PrinterDialog : public ::testing::Test {
 protected:
  PrinterDialog() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvonel-console-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    ini = folder + "/BELMOR.01";
    std::ofstream(ini) << "[Etiquetas]\r\nImpressora=hp laserjet\r\n";
    printers.printers = {{"Tarvonel PDF", "Tarvonel PDF", ""},
                         {"HP LaserJet", "hp", "usb://1"},
                         {"Armazém", "zebra", "usb://2"}};
  }
  ~PrinterDialog() override { std::filesystem::remove_all(folder); }

  // Shows the dialog on a console: the printer chosen, or "cancelado".
  std::string Choose(Rig& rig) {
    ConsoleFormDesigner designer(rig.console);
    Platform platform;
    platform.designer = &designer;
    platform.printers = &printers;
    platform.profile = &profile;
    frmSelPrinter dialog(platform);
    dialog.FicheiroIni(ini);
    dialog.ShowModal();
    return dialog.Cancelou() ? "cancelado" : dialog.Impressora();
  }
  std::string Remembered() {
    std::ifstream f(ini);
    std::stringstream s;
    s << f.rdbuf();
    return text::FromCp1252(s.str());  // settings files are ANSI text
  }

  std::string folder, ini;
  testing::ListedPrinters printers;
  profile::FileProfileStrings profile;
};

TEST_F(PrinterDialog, ListsThePrintersWithTheRememberedOneMarked) {
  Rig rig("\n");
  EXPECT_EQ(Choose(rig), "HP LaserJet");
  EXPECT_EQ(rig.Output(),
            "== Seleção de Impressora ==\n"
            "Impressora:\n"
            "    1) Tarvonel PDF\n"
            "  * 2) HP LaserJet\n"
            "    3) Armazém\n"
            "Impressora [Enter = Confirma 2, número = outra, c = Cancela]: ");
}

TEST_F(PrinterDialog, KeysOfTheDialog) {
  struct Case {
    const char* input;
    const char* chosen;
    const char* stored;  // the remembered printer afterwards
  } cases[] = {
      {"\n", "HP LaserJet", "HP LaserJet"},
      {"3\n", "Armazém", "Armazém"},
      {"0\n4\nx\n1\n", "Tarvonel PDF", "Tarvonel PDF"},  // asked again until it is one of the list
      {"c\n", "cancelado", "hp laserjet"},
      {"\x1b\n", "cancelado", "hp laserjet"},
      {"", "cancelado", "hp laserjet"},  // input closed: as the close box
  };
  for (const Case& c : cases) {
    std::ofstream(ini) << "[Etiquetas]\r\nImpressora=hp laserjet\r\n";
    Rig rig(c.input);
    EXPECT_EQ(Choose(rig), c.chosen) << c.input;
    EXPECT_NE(Remembered().find(std::string("Impressora=") + c.stored), std::string::npos) << c.input;
  }
}

TEST_F(PrinterDialog, WithoutTerminalThePrinterGivenInAdvanceOrTheRememberedOne) {
  struct Case {
    const char* given;
    const char* chosen;
    const char* says;
  } cases[] = {
      {"", "HP LaserJet", "Impressora: HP LaserJet\nBotão: Confirma\n"},
      {"armazém", "Armazém", "Impressora: Armazém\n"},
      // Not installed: nothing is printed rather than printing elsewhere.
      {"Xerox", "cancelado", "Opção inexistente: Xerox\n"},
  };
  for (const Case& c : cases) {
    ConsoleAnswers a;
    a.printer = c.given;
    Rig rig("2\n", /*interactive=*/false, a);
    EXPECT_EQ(Choose(rig), c.chosen) << c.given;
    EXPECT_TRUE(rig.Shows(c.says)) << rig.Output();
    EXPECT_EQ(rig.Unread(), "2\n");
  }
}

TEST_F(PrinterDialog, InATerminalThePrinterGivenInAdvanceIsProposed) {
  ConsoleAnswers a;
  a.printer = "Tarvonel PDF";
  Rig rig("\n", true, a);
  EXPECT_EQ(Choose(rig), "Tarvonel PDF");
  EXPECT_TRUE(rig.Shows("  * 1) Tarvonel PDF\n"));
}

TEST(DesignedForms, ClicksAndClosingReachTheFormsCode) {
  // A design without a list: a text box and three buttons.
  FormDesign d;
  d.name = "frmNota";
  d.caption = "Nota";
  d.controls = {{ControlKind::Label, "lbl", "Texto:", 0, 0, 1000, 300, 0},
                {ControlKind::TextBox, "txt", "inicial", 1100, 0, 3000, 300, 1},
                {ControlKind::Button, "btGravar", "Gravar", 0, 600, 1000, 400, 3},
                {ControlKind::Button, "btAjuda", "Ajuda", 1100, 600, 1000, 400, 2},
                {ControlKind::Button, "btCancelar", "Cancelar", 2200, 600, 1000, 400, 4}};
  struct Events : FormEvents {
    void Click(const std::string& c) override { seen.push_back(c); }
    void ClosedByUser() override { seen.push_back("closed"); }
    std::vector<std::string> seen;
  };
  struct Case {
    const char* input;
    std::vector<std::string> seen;
  } cases[] = {
      {"\n\n", {"btAjuda", "closed"}},        // the first button in tab order is the default
      {"novo\nc\n", {"btCancelar", "closed"}},
      {"\nGravar\n", {"btGravar", "closed"}},
  };
  for (const Case& c : cases) {
    Rig rig(c.input);
    ConsoleFormDesigner designer(rig.console);
    Events events;
    FormPtr form = designer.CreateForm(d, events);
    form->Show(kModal);  // the events do not hide it: asked again until the input ends
    EXPECT_EQ(events.seen, c.seen) << c.input;
    EXPECT_TRUE(rig.Shows("Texto [inicial]: ")) << c.input;
  }
}

}  // namespace
}  // namespace tarvonel::console
