// The printer output: printer selection by name, setup dialog, paper
// overrides and the template's page setup, copies, errors.
#include "report_outputs/outputs_fixture.h"

namespace tarvonel::testing {
namespace {

// Three installed printers. The first two differ only in letter case and have different drivers
// and ports, so the order of the list decides which one a name matches.
class PrinterTest : public OutputsTest {
 public:
  PrinterTest() {
    printers.installed = {
        {"HP LaserJet", "winspool", "LPT1:"},
        {"hp laserjet", "drv2", "NE01:"},
        {"Etiquetas Balcão", "zebra", "USB001"},
    };
  }
  // By default there is no print dialog and no prompt window.
  void Print(bool mostraMenu = false, bool pedidosEcran = false) {
    job->VisualizarImpressora(mostraMenu, pedidosEcran);
  }
  // Keeps only the selection, setup, print and printer-list calls, in log order.
  std::vector<std::string> PrinterCalls() const {
    return Only({"Report[Mapa].SelectPrinter", "Report[Mapa].PrinterSetup",
                 "Report[Mapa].PrintOut", "Printers."});
  }
};

// A name selects a printer only if it equals the whole installed name, ignoring case. The first
// match in list order wins, so both spellings reach the winspool entry. A leading or trailing
// space, or a partial name, selects nothing, and the template's printer stays.
TEST_F(PrinterTest, PrinterIsChosenByWholeNameIgnoringLetterCase) {
  struct Case {
    const char* name;
    const char* selected;  // nullptr: the template's printer stays
  } cases[] = {
      {"hp LASERJET", "Report[Mapa].SelectPrinter(winspool,HP LaserJet,LPT1:)"},  // first of two
      {"hp laserjet", "Report[Mapa].SelectPrinter(winspool,HP LaserJet,LPT1:)"},
      {"ETIQUETAS BALCÃO", "Report[Mapa].SelectPrinter(zebra,Etiquetas Balcão,USB001)"},
      {"Etiquetas Balcão ", nullptr},  // no trimming
      {" HP LaserJet", nullptr},
      {"HP", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    job->in_NomeDaImpressora(c.name);
    job->PodeMudarImpressora(true);
    Print();
    // Once changing the printer is allowed and a name is given, the installed list is always read
    // first.
    Calls expected{"Printers.Installed()"};
    if (c.selected) expected.push_back(c.selected);
    expected.push_back("Report[Mapa].PrintOut(False)");
    EXPECT_EQ(PrinterCalls(), expected);
  }
  EXPECT_TRUE(messages.shown.empty());
}

// Without permission, neither the list nor the setup dialog is used, even when a name is given.
// With permission and no name, the setup dialog runs and the list is not read.
TEST_F(PrinterTest, SetupDialogAndSelectionNeedPermissionToChangePrinter) {
  struct Case {
    const char* name;
    bool podeMudar;
    Calls expected;
  } cases[] = {
      // Not allowed: the template's printer, no dialog, no printer list.
      {"HP LaserJet", false, {"Report[Mapa].PrintOut(False)"}},
      {"", false, {"Report[Mapa].PrintOut(False)"}},
      // No name: the runtime's setup dialog once, with no owner window.
      {"", true, {"Report[Mapa].PrinterSetup()", "Report[Mapa].PrintOut(False)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.podeMudar ? "/pode" : "/nao"));
    log.Clear();
    job->in_NomeDaImpressora(c.name);
    job->PodeMudarImpressora(c.podeMudar);
    Print();
    EXPECT_EQ(PrinterCalls(), c.expected);
  }
}

// Copies are passed only as PrintOut(False,n,False) when n is above 1 and no print dialog is
// shown. Values 1, 0, negative or unset all give the single-argument call, and with the dialog the
// dialog decides.
TEST_F(PrinterTest, CopiesGoToPrintOutOnlyWithoutThePrintDialog) {
  struct Case {
    bool mostraMenu;
    std::optional<int16_t> vias;  // nullopt: never written
    const char* printOut;
  } cases[] = {
      {false, 3, "Report[Mapa].PrintOut(False,3,False)"},
      {false, 2, "Report[Mapa].PrintOut(False,2,False)"},
      {false, 1, "Report[Mapa].PrintOut(False)"},
      {false, 0, "Report[Mapa].PrintOut(False)"},  // stored as 1
      {false, std::nullopt, "Report[Mapa].PrintOut(False)"},
      {false, -4, "Report[Mapa].PrintOut(False)"},
      {true, 5, "Report[Mapa].PrintOut(True)"},  // the dialog decides
      {true, 1, "Report[Mapa].PrintOut(True)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vias.value_or(-99)) + (c.mostraMenu ? "/menu" : ""));
    log.Clear();
    // A fresh job for each case, so that "unset" really means never written. It is given the same
    // report and value as the fixture.
    job = std::make_shared<OutputsJob>(platform);
    job->m_Mapa = report;
    job->m_Parametros = std::vector<std::string>{"", "C001"};
    if (c.vias) job->NumeroDeVias(*c.vias);
    Print(c.mostraMenu);
    EXPECT_EQ(log.Starting("Report[Mapa].PrintOut"), Calls{c.printOut});
  }
}

// When a printer is selected, all seven page settings are read as a snapshot, and orientation and
// size are read again. Paper size and then orientation are overridden, the printer is selected,
// and the whole snapshot is written back before printing. As a result, the overrides do not
// survive into the printout.
TEST_F(PrinterTest, SelectedPrinterGetsTheTemplatesOwnPageSetupBack) {
  report->PaperOrientation_ = 1;
  report->PaperSize_ = 9;
  report->PaperSource_ = 7;
  report->BottomMargin_ = 100;
  report->LeftMargin_ = 200;
  report->RightMargin_ = 300;
  report->TopMargin_ = 400;
  job->in_FormatoDoPapel(5);
  job->in_OrientacaoPagina(2);
  job->in_NomeDaImpressora("etiquetas balcão");
  job->PodeMudarImpressora(true);
  Print();
  const std::string r = "Report[Mapa].";
  EXPECT_EQ(Only({r + "Paper", r + "BottomMargin", r + "LeftMargin", r + "RightMargin",
                  r + "TopMargin", r + "SelectPrinter", r + "PrintOut"}),
            (Calls{
                // snapshot, then the current orientation and size
                r + "PaperOrientation", r + "PaperSize", r + "PaperSource", r + "BottomMargin",
                r + "LeftMargin", r + "RightMargin", r + "TopMargin", r + "PaperOrientation",
                r + "PaperSize",
                // overrides, paper size first
                r + "PaperSize=5", r + "PaperOrientation=2",
                r + "SelectPrinter(zebra,Etiquetas Balcão,USB001)",
                // the snapshot written back
                r + "PaperOrientation=1", r + "PaperSize=9", r + "PaperSource=7",
                r + "BottomMargin=100", r + "LeftMargin=200", r + "RightMargin=300",
                r + "TopMargin=400", r + "PrintOut(False)"}));
  EXPECT_EQ(report->PaperSize_, 9);
  EXPECT_EQ(report->PaperOrientation_, 1);
}

// When the name is not installed, nothing is selected and no snapshot is written back. An override
// is written only when it is positive and differs from the template's current value: 9/1 equal the
// template, 0 and negatives are ignored, and 0/2 writes only the orientation.
TEST_F(PrinterTest, PaperOverridesReachThePrintoutWhenNoPrinterIsSelected) {
  struct Case {
    int32_t formato, orientacao;
    Calls writes;
  } cases[] = {
      {5, 2, {"Report[Mapa].PaperSize=5", "Report[Mapa].PaperOrientation=2"}},
      {9, 1, {}},  // the template's own values
      {0, 0, {}},
      {-3, -1, {}},
      {0, 2, {"Report[Mapa].PaperOrientation=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.formato) + "/" + std::to_string(c.orientacao));
    log.Clear();
    report->PaperSize_ = 9;
    report->PaperOrientation_ = 1;
    job->in_FormatoDoPapel(c.formato);
    job->in_OrientacaoPagina(c.orientacao);
    job->in_NomeDaImpressora("Não instalada");
    job->PodeMudarImpressora(true);
    Print();
    EXPECT_EQ(Only({"Report[Mapa].PaperSize=", "Report[Mapa].PaperOrientation=",
                    "Report[Mapa].PaperSource=", "Report[Mapa].TopMargin="}),
              c.writes);
  }
}

// A failure in selection, in the printer list or in PrintOut is reported once, with the Impressora
// closing. After a selection or list failure, PrintOut is never called.
TEST_F(PrinterTest, FailureIsReportedAndTheOperationReturnsNormally) {
  struct Case {
    const char* member;
    bool printerList;
  } cases[] = {{"SelectPrinter", false}, {"Installed", true}, {"PrintOut", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    log.Clear();
    messages.shown.clear();
    report->failures = {};
    printers.failures = {};
    (c.printerList ? printers.failures : report->failures).Fail(c.member, 482, "Erro de impressora");
    job->in_FormatoDoPapel(5);
    job->in_NomeDaImpressora("HP LaserJet");
    job->PodeMudarImpressora(true);
    Print();
    EXPECT_EQ(messages.shown,
              Calls{EngineMessage(482, "Erro de impressora", "Na função Impressora do modCrystal")});
    // The logged box has style 0 and an empty title.
    EXPECT_EQ(log.Starting("MsgBox(0|)").size(), 1u);  // OK only, no icon, default title
    if (std::string(c.member) != "PrintOut") {
      EXPECT_FALSE(log.Has("Report[Mapa].PrintOut(False)"));
    }
    // The last trace is still the end of parameter assignment, after the failure was reported.
    EXPECT_EQ(Traces().back(), "Fim de atribuição de parametros recebidos");
    // What was applied stays applied.
    EXPECT_EQ(report->PaperSize_, 5);
  }
}

}  // namespace
}  // namespace tarvonel::testing
