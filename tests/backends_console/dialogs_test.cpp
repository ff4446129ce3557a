// The print, printer-setup and save-file dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "backends/console/dialogs.h"
#include "console_fixture.h"
#include "core/class_registry.h"
#include "core/error.h"
#include "report_rig.h"

namespace tarvonel::console {
namespace {

using testing::Rig;

// Three installed printers; the second, "HP LaserJet", is the one proposed in most tests.
struct Printers3 : testing::ListedPrinters {
  Printers3() {
    printers = {{"Tarvonel PDF", "Tarvonel PDF", ""}, {"HP LaserJet", "hp", "usb://1"}, {"Armazém", "zebra", ""}};
  }
};

// In "1\n0\nduas\n4\n2\n", copies "0" and "duas" are refused and 4 is taken, and the page answer
// "2" gives pages 2 to 2. In "\n\n3-2\n5\n1-3\n", the reversed range "3-2" and page 5 of 3 are
// refused.
TEST(ConsolePrintDialog, PrinterCopiesAndPages) {
  struct Case {
    const char* input;
    bool interactive;
    bool confirmed;
    const char* printer;
    int16_t copies;
    int32_t from, to;
  } cases[] = {
      {"\n\n\n", true, true, "HP LaserJet", 1, 1, 0},           // what was proposed
      {"3\n2\n2-3\n", true, true, "Armazém", 2, 2, 3},
      {"1\n0\nduas\n4\n2\n", true, true, "Tarvonel PDF", 4, 2, 2},  // copies asked again
      {"\n\n3-2\n5\n1-3\n", true, true, "HP LaserJet", 1, 1, 3},    // pages asked again
      {"c\n", true, false, "", 0, 0, 0},
      {"\n\x1b\n", true, false, "", 0, 0, 0},
      {"", true, false, "", 0, 0, 0},
      {"3\n", false, true, "HP LaserJet", 1, 1, 0},  // no terminal: the proposal, nothing read
  };
  for (const Case& c : cases) {
    Rig rig(c.input, c.interactive);
    Printers3 printers;
    ConsolePrintDialogs dialogs(rig.console, printers);
    engine::PrintChoice choice;
    choice.printer = printers.printers[1];
    // The second argument is the page count, shown as "1 página" or "2 páginas" in later tests.
    const bool ok = dialogs.ShowPrint(choice, 3, std::nullopt);
    EXPECT_EQ(ok, c.confirmed) << c.input;
    // A cancelled dialog must leave the choice as it was given.
    if (!ok) {
      EXPECT_EQ(choice.printer.deviceName, "HP LaserJet") << "a cancelled dialog changes nothing";
      continue;
    }
    EXPECT_EQ(choice.printer.deviceName, c.printer) << c.input;
    EXPECT_EQ(choice.copies, c.copies) << c.input;
    EXPECT_EQ(choice.fromPage, c.from) << c.input;
    EXPECT_EQ(choice.toPage, c.to) << c.input;
  }
}

// With a single page, no page range is asked: the output ends after the copies question. The
// current printer is starred, and its position is the Enter default.
TEST(ConsolePrintDialog, ShowsTheListWithTheCurrentPrinterMarked) {
  Rig rig("\n\n");
  Printers3 printers;
  ConsolePrintDialogs dialogs(rig.console, printers);
  engine::PrintChoice choice;
  choice.printer = printers.printers[2];
  choice.copies = 2;
  ASSERT_TRUE(dialogs.ShowPrint(choice, 1, std::nullopt));
  EXPECT_EQ(rig.Output(),
            "== Imprimir ==\n1 página\nImpressora:\n    1) Tarvonel PDF\n    2) HP LaserJet\n  * 3) Armazém\n"
            "Impressora [Enter = 3, número = outra, c = cancelar]: Cópias [2]: ");
}

// An installed printer given in advance matches regardless of case. Without a terminal, an unknown
// printer or zero copies fails the dialog. With a terminal, an unknown printer is not proposed, so
// here the user picks 1.
TEST(ConsolePrintDialog, AnswersGivenInAdvance) {
  struct Case {
    const char* printer;
    std::optional<int16_t> copies;
    bool interactive;
    const char* input;
    bool confirmed;
    const char* chosen;
    int16_t chosenCopies;
  } cases[] = {
      {"armazém", 3, false, "", true, "Armazém", 3},
      {"Xerox", {}, false, "", false, "", 0},        // not installed: not printed elsewhere
      {"HP LaserJet", 0, false, "", false, "", 0},   // no such number of copies
      {"Armazém", 2, true, "\n\n", true, "Armazém", 2},  // a terminal proposes them
      {"Xerox", {}, true, "1\n\n", true, "Tarvonel PDF", 1},
  };
  for (const Case& c : cases) {
    ConsoleAnswers a;
    a.printer = c.printer;
    a.copies = c.copies;
    Rig rig(c.input, c.interactive, a);
    Printers3 printers;
    ConsolePrintDialogs dialogs(rig.console, printers);
    engine::PrintChoice choice;
    choice.printer = printers.printers[1];
    EXPECT_EQ(dialogs.ShowPrint(choice, 1, std::nullopt), c.confirmed) << c.printer;
    if (!c.confirmed) continue;
    EXPECT_EQ(choice.printer.deviceName, c.chosen) << c.printer;
    EXPECT_EQ(choice.copies, c.chosenCopies) << c.printer;
  }
}

// "3" picks Armazém, "x" is refused as an orientation and "p" gives orientation 2. The paper size
// of 9 passes through unchanged.
TEST(ConsolePrintDialog, PrinterSetup) {
  struct Case {
    const char* input;
    bool confirmed;
    const char* printer;
    int32_t orientation;
  } cases[] = {
      {"\n\n", true, "HP LaserJet", 1},
      {"3\nx\np\n", true, "Armazém", 2},
      {"\nc\n", false, "", 0},  // "c" is no orientation: asked again, then the input ends
      {"c\n", false, "", 0},
  };
  for (const Case& c : cases) {
    Rig rig(c.input);
    Printers3 printers;
    ConsolePrintDialogs dialogs(rig.console, printers);
    engine::PrinterSetupChoice choice;
    choice.printer = printers.printers[1];
    choice.paperSize = 9;
    EXPECT_EQ(dialogs.ShowPrinterSetup(choice, std::nullopt), c.confirmed) << c.input;
    if (!c.confirmed) continue;
    EXPECT_EQ(choice.printer.deviceName, c.printer);
    EXPECT_EQ(choice.orientation, c.orientation);
    EXPECT_EQ(choice.paperSize, 9);
  }
}

// Enter keeps the proposed printer, then "2" copies and "2" for the pages. One PDF holding two
// pages results, page 2 twice.
TEST(ConsolePrintDialog, TheRuntimePrintsWhatTheUserChose) {
  Rig rig("\n2\n2\n");  // the virtual printer, two copies, from page 2
  testing::ReportRig report(rig.console);
  auto mapa = report.Open();
  mapa->PrintOut(true);
  const auto printed = report.Printed();
  ASSERT_EQ(printed.size(), 1u) << rig.Output();
  EXPECT_EQ(testing::PdfPages(printed[0]), 2);  // page 2, twice
  EXPECT_TRUE(rig.Shows("2 páginas\n"));
}

// --- Save-file dialog -----------------------------------------------------------------

class SaveDialog : public ::testing::Test {
 protected:
  // The dialog's outcome: the path chosen, or "erro N".
  std::string Save(Rig& rig, const std::string& proposed, int32_t flags, bool cancelError = true) {
    // Each call makes a new dialog, so settings never carry over between calls on the same rig.
    ConsoleCommonDialog dialog(rig.console);
    dialog.CancelError(cancelError);
    dialog.Flags(flags);
    dialog.Filter("Ficheiro PDF  (*.pdf)|*.pdf|Todos (*.*)|*.*");
    dialog.filename(proposed);
    // A cancel with CancelError set throws. The name must then be empty, and the error number
    // becomes the result.
    try {
      dialog.ShowSave();
    } catch (const Error& e) {
      EXPECT_EQ(dialog.filename(), "");
      return "erro " + std::to_string(e.Number());
    }
    return dialog.filename();
  }
  testing::TempFolder folder;
};

// With nothing proposed, Enter asks again. With kOverwritePrompt, an existing file needs "s" to be
// replaced, and "n" asks for another path. A missing folder or a folder path is refused and asked
// again.
TEST_F(SaveDialog, ThePathTheUserGives) {
  const std::string existing = folder / "existe.pdf";
  std::ofstream(existing) << "x";
  const std::string proposed = folder / "vendas.pdf";
  const int32_t overwrite = cdl::kOverwritePrompt | cdl::kPathMustExist;
  struct Case {
    std::string input;
    std::string proposed;
    int32_t flags;
    std::string expected;
  } cases[] = {
      {"\n", proposed, 0, proposed},
      {folder / "outro.pdf\n", proposed, 0, folder / "outro.pdf"},  // no extension added either way
      {"\n" + folder / "sem\n", "", 0, folder / "sem"},            // nothing proposed: asked again
      {"\x1b\n", proposed, 0, "erro 32755"},
      {"", proposed, 0, "erro 32755"},
      {existing + "\nn\n" + proposed + "\n", "", overwrite, proposed},  // not replaced: asked again
      {existing + "\ns\n", "", overwrite, existing},
      {existing + "\n", "", cdl::kPathMustExist, existing},              // no overwrite prompt
      {folder / "nao/existe.pdf\n" + proposed + "\n", "", overwrite, proposed},
      {folder.Path() + "\n" + proposed + "\n", "", 0, proposed},         // a folder is no file
  };
  for (const Case& c : cases) {
    Rig rig(c.input);
    EXPECT_EQ(Save(rig, c.proposed, c.flags), c.expected) << c.input;
  }
}

// Both calls share one rig, and each consumes one line. "~" is taken from HOME, and the relative
// path is resolved against the current directory with "sub/.." collapsed.
TEST_F(SaveDialog, RelativeAndHomePathsBecomeFullPaths) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  Rig rig("~/relatorio.pdf\nsub/../r.pdf\n");
  EXPECT_EQ(Save(rig, "", 0), std::string(home) + "/relatorio.pdf");
  EXPECT_EQ(Save(rig, "", 0), (std::filesystem::current_path() / "r.pdf").string());
}

// Without CancelError, Esc does not throw; it just leaves the name empty.
TEST_F(SaveDialog, CancellingWithoutCancelErrorLeavesTheNameEmpty) {
  Rig rig("\x1b\n");
  EXPECT_EQ(Save(rig, folder / "a.pdf", 0, /*cancelError=*/false), "");
}

// Without a terminal, a path given in advance comes before the proposal. An existing file is
// replaced only when it was given in advance. The "y" line is never read.
TEST_F(SaveDialog, WithoutTerminal) {
  const std::string existing = folder / "existe.pdf";
  std::ofstream(existing) << "x";
  struct Case {
    std::string given;
    std::string proposed;
    int32_t flags;
    std::string expected;
  } cases[] = {
      {folder / "dado.pdf", folder / "proposto.pdf", 0, folder / "dado.pdf"},
      {"", folder / "proposto.pdf", 0, folder / "proposto.pdf"},
      {"", "", 0, "erro 32755"},
      // An existing file is replaced only when it was named in advance.
      {"", existing, cdl::kOverwritePrompt, "erro 32755"},
      {existing, "", cdl::kOverwritePrompt, existing},
      {folder / "nao/x.pdf", "", cdl::kPathMustExist, "erro 32755"},
  };
  for (const Case& c : cases) {
    ConsoleAnswers a;
    a.savePath = c.given;
    Rig rig("y\n", false, a);
    EXPECT_EQ(Save(rig, c.proposed, c.flags), c.expected) << c.given << "|" << c.proposed;
    EXPECT_EQ(rig.Unread(), "y\n");
  }
}

// The class is found by its lower-case name, and each creation returns a new dialog. The filter's
// descriptions are shown joined by "; ".
TEST_F(SaveDialog, CreatedByItsClassName) {
  Rig rig("\n");
  ClassRegistry registry;
  RegisterConsoleCommonDialog(registry, rig.console);
  auto dialog = std::dynamic_pointer_cast<CommonDialog>(registry.CreateObject("mscomdlg.commondialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(registry.CreateObject(kCommonDialogClass), dialog);  // a new dialog each time
  dialog->Filter("Ficheiro PDF  (*.pdf)|*.pdf|Todos (*.*)|*.*");
  dialog->filename(folder / "x.pdf");
  dialog->ShowSave();
  EXPECT_EQ(dialog->filename(), folder / "x.pdf");
  EXPECT_TRUE(rig.Shows("Tipo: Ficheiro PDF  (*.pdf); Todos (*.*)\n"));
}

}  // namespace
}  // namespace tarvonel::console
