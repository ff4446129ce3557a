// Destinations 1 to 5 end to end through ExecutaMapa, and the parameter
// route every output takes.
#include "report_outputs/outputs_fixture.h"

namespace tarvonel::testing {
namespace {

class DispatchTest : public OutputsTest {
 public:
  // Sets up one run per destination: the template path is registered and given to in_Mapa, a
  // viewer form is attached as a modal window, a PDF name is set in advance, and one save-dialog
  // answer is queued for the Excel destination.
  DispatchTest() {
    files.AddFile("/mapas/vendas.rpt");
    job->in_Mapa("/mapas/vendas.rpt");
    // Unlike the base fixture, no report is open here, so ExecutaMapa works from the path given to
    // in_Mapa.
    job->m_Mapa = nullptr;
    form = std::make_shared<frmDocCrystal>(platform);
    job->JanelaVisualizador(form);
    job->JanelaModal(true);
    // With the name already set, the PDF and mail destinations need no dialog; destination 5 is
    // the only case that uses the queued answer.
    job->FicheiroPDF("/docs/vendas.pdf");
    dialogs.Choose("/docs/vendas.xls");
  }
  std::shared_ptr<frmDocCrystal> form;
};

// Each destination number is matched to one logged call that proves its output ran: 1 shows the
// form, 2 prints with the dialog, 3 and 5 end with the runtime renaming the temporary file over
// the target, and 4 writes the destination type that the mail export also writes.
TEST_F(DispatchTest, EachDestinationProducesItsOutput) {
  struct Case {
    int32_t destino;
    const char* output;
  } cases[] = {
      {1, "frmDocCrystal.Show(1,)"},
      {2, "Report[Mapa].PrintOut(True)"},
      {3, "Runtime.Rename(/docs/vendas.pdf.part,/docs/vendas.pdf)"},
      {4, "Report[Mapa].ExportOptions.DestinationType=Integer:2"},
      {5, "Runtime.Rename(/docs/vendas.xls.part,/docs/vendas.xls)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destino);
    log.Clear();
    job->in_Destino(c.destino);
    // Slot 0 is left unset; the value in slot 1 is the one expected on the 01Cliente parameter.
    Array parametros(0, 1);
    parametros[1] = Variant("C001");
    bool mostraMenu = true;
    // A clean run answers false. The failure tests below show a reported error makes it answer
    // true.
    EXPECT_FALSE(job->ExecutaMapa(parametros, mostraMenu));
    EXPECT_TRUE(log.Has(c.output));
    EXPECT_TRUE(log.Has("Param[01Cliente].AddCurrentValue(String:C001)"));
    // On every destination the runtime application's release must be the very last logged call.
    EXPECT_EQ(log.Calls().back(), "App.Release(CrystalRuntime.Application.10)");
  }
  EXPECT_TRUE(messages.shown.empty());
}

// A printer that is found but fails on selection is reported, PrintOut is skipped, and the run
// still ends in the release.
TEST_F(DispatchTest, FailedPrinterSelectionIsReportedAndTheRunGoesOn) {
  // The only installed printer; "BALCÃO" still matches it because names are compared without
  // letter case.
  printers.installed = {{"Balcão", "zebra", "USB001"}};
  report->failures.Fail("SelectPrinter", 20540, "Impressora indisponível");
  job->in_Destino(destino::kImpressora);
  job->in_NomeDaImpressora("BALCÃO");
  job->PodeMudarImpressora(true);
  Array parametros(0, 1);
  parametros[1] = Variant("C001");
  bool mostraMenu = true;
  // Reported, the run goes on to the release, and the caller learns of it.
  EXPECT_TRUE(job->ExecutaMapa(parametros, mostraMenu));
  // The message carries the number, the description in parentheses, and a closing that names the
  // Impressora function.
  EXPECT_EQ(messages.shown, Calls{EngineMessage(20540, "Impressora indisponível",
                                                "Na função Impressora do modCrystal")});
  EXPECT_TRUE(log.Starting("Report[Mapa].PrintOut").empty());
  EXPECT_EQ(log.Calls().back(), "App.Release(CrystalRuntime.Application.10)");
}

// One armed Export failure is shared by the PDF, mail and Excel destinations. Each run shows
// exactly one message, answers true, and still releases the application last.
TEST_F(DispatchTest, AFailedExportMakesTheRunAnswerTrue) {
  report->failures.Fail("Export", 75, "Não foi possível escrever /docs/vendas.pdf");
  for (int32_t destino : {destino::kPDF, destino::kEmail, destino::kExcel}) {
    SCOPED_TRACE(destino);
    // Only the messages are cleared: the failure stays armed for all three destinations, and the
    // count of one is checked per run.
    messages.shown.clear();
    job->in_Destino(destino);
    Array parametros(0, 1);
    parametros[1] = Variant("C001");
    bool mostraMenu = false;
    EXPECT_TRUE(job->ExecutaMapa(parametros, mostraMenu));
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(log.Calls().back(), "App.Release(CrystalRuntime.Application.10)");
  }
}

// Parameters that could not be given their values would print the report
// unfiltered: every output stops after the route's error, on either route,
// before its file dialog, its export, its print job or its window.
TEST_F(DispatchTest, NoOutputGoesOutWhenTheParametersCouldNotBeGiven) {
  // The outputs are called directly here, so the open report that the constructor cleared is put
  // back.
  job->m_Mapa = report;
  struct Output {
    const char* name;
    std::function<void(bool&)> run;
    const char* output;
  } outputs[] = {
      {"ecran", [&](bool& p) { job->VisualizarEcran(p); }, "frmDocCrystal.Show(1,)"},
      {"impressora", [&](bool& p) { bool menu = false; job->VisualizarImpressora(menu, p); },
       "Report[Mapa].PrintOut(False)"},
      {"pdf", [&](bool& p) { job->VisualizarPDF(p); }, "Report[Mapa].Export(False)"},
      {"email", [&](bool& p) { job->VisualizarEmail(p); }, "Report[Mapa].Export(False)"},
      {"excel", [&](bool& p) { job->VisualizarExcel(p); }, "Report[Mapa].Export(False)"},
  };
  // pedidosEcran picks the prompt-window route. Values become m_Parametros, with slot 0 left
  // empty; "lista curta" gives only that slot, so there are fewer values than parameters.
  struct Route {
    const char* name;
    bool pedidosEcran;
    std::vector<std::string> values;
    const char* message;
  } routes[] = {
      // No prompt window was built.
      {"janela", true, {"", "1"}, "Na função pAtribuirParametros do clCristal2011"},
      // A list value that is not a number, among good ones.
      {"lista", false, {"", "1|x|3"}, "Na função pAtribuirParametrosSemSerDoEcran do modCrystal"},
      {"lista curta", false, {""}, "O número de parametros passados é inferior"},
  };
  // One multiple-value number parameter replaces 01Cliente, so the list route must convert every
  // value of "1|x|3".
  report->parameters->items.clear();
  report->AddParameter("01Linhas", crvalue::kNumber)->multipleValues = true;
  for (const auto& route : routes)
    for (const auto& c : outputs) {
      SCOPED_TRACE(std::string(route.name) + " " + c.name);
      log.Clear();
      messages.shown.clear();
      // An answer is queued every time, so if the Excel output ever reached its dialog, the dialog
      // would be logged.
      dialogs.Choose("/docs/vendas.xls");
      job->m_Parametros = route.values;
      bool pedidosEcran = route.pedidosEcran;
      c.run(pedidosEcran);
      // ASSERT ends this combination at once, because shown[0] is read on the next line.
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_NE(messages.shown[0].find(route.message), std::string::npos) << messages.shown[0];
      EXPECT_FALSE(log.Has(c.output));
      EXPECT_FALSE(log.Has("Dialog.ShowSave()"));
      // Not even the good value "1" was applied, so nothing is given partially before the error.
      EXPECT_FALSE(log.Has("Param[01Linhas].AddCurrentValue(Double:1)"));
    }
}

}  // namespace
}  // namespace tarvonel::testing
