// PDF, mail and Excel exports and their save-file dialog.
#include "report_outputs/outputs_fixture.h"

namespace tarvonel::testing {
namespace {

// Export options of a runtime that offers a copy list.
class ExportOptionsWithCopies : public FakeCrExportOptions {
 public:
  // Export options that log each write to the copy list in the same form as the other options and
  // return the stored value when read. The mail test swaps them in to stand for a runtime that
  // offers a copy list.
  ExportOptionsWithCopies(FakeRuntimeContext ctx, CallLog& log)
      : FakeCrExportOptions(ctx, "Report[Mapa]"), log_(log) {}
  std::string MailCcList() override { return cc; }
  void MailCcList(const std::string& value) override {
    log_.Add("Report[Mapa].ExportOptions.MailCcList=String:" + value);
    cc = value;
  }
  std::string cc;

 private:
  CallLog& log_;
};

// Each helper runs one export with pedidosEcran false. Options and Dialog filter the shared log,
// keeping order, down to the export settings or the dialog's calls.
class ExportsTest : public OutputsTest {
 public:
  void Pdf() {
    bool p = false;
    job->VisualizarPDF(p);
  }
  void Email() {
    bool p = false;
    job->VisualizarEmail(p);
  }
  void Excel() {
    bool p = false;
    job->VisualizarExcel(p);
  }
  Calls Options() const { return Only({"Report[Mapa].ExportOptions.", "Report[Mapa].Display",
                                       "Report[Mapa].EnableParameterPrompting",
                                       "Report[Mapa].Export("}); }
  Calls Dialog() const { return Only({"Create(MSComDlg", "Dialog."}); }

  // A dialog's whole life; `chosen` False when the user cancels.
  static Calls DialogCalls(const std::string& filter, bool chosen) {
    // A dialog's expected life: it is created, then CancelError, flags, filter, filter index 0 and
    // ShowSave are set in that order. The filename is read only after a choice, and the dialog is
    // always released.
    Calls calls{"Create(MSComDlg.CommonDialog)", "Dialog.CancelError=True", "Dialog.Flags=4",
                "Dialog.Filter=" + filter, "Dialog.FilterIndex=0", "Dialog.ShowSave()"};
    if (chosen) calls.push_back("Dialog.filename");
    calls.push_back("Dialog.Release");
    return calls;
  }
};

// Filters as the dialog receives them: the label, a bar, then the pattern.
constexpr char kPdfFilter[] = "Ficheiro PDF  (*.pdf)|*.pdf";
constexpr char kExcelFilter[] = "Ficheiro Excel  (*.xls)|*.xls";

// With no PDF name set, the first run asks once and stores the typed name exactly as given, with
// no extension added. The second run reuses it without creating a second dialog.
TEST_F(ExportsTest, PdfAsksForTheFileOnceAndKeepsTheName) {
  dialogs.Choose("/home/ana/vendas");  // typed without an extension
  Pdf();
  EXPECT_EQ(Dialog(), DialogCalls(kPdfFilter, true));
  EXPECT_EQ(job->FicheiroPDF(), "/home/ana/vendas");
  // For PDF, options are written in this order: format, destination, file, all pages, then Export.
  EXPECT_EQ(Options(), (Calls{"Report[Mapa].ExportOptions.FormatType=Integer:31",
                              "Report[Mapa].ExportOptions.DestinationType=Integer:1",
                              "Report[Mapa].ExportOptions.DiskFileName=String:/home/ana/vendas",
                              "Report[Mapa].ExportOptions.PDFExportAllPages=Boolean:True",
                              "Report[Mapa].Export(False)"}));
  EXPECT_EQ(Traces().front(), "Inicio da Visualização PDF");
  EXPECT_EQ(Traces().back(), "FIm da Visualização PDF");

  log.Clear();
  Pdf();
  EXPECT_EQ(dialogs.created, 1);
  EXPECT_TRUE(log.Has("Report[Mapa].ExportOptions.DiskFileName=String:/home/ana/vendas"));
  EXPECT_TRUE(messages.shown.empty());
}

// Before every case the target is present again holding "earlier", and FicheiroPDF names it, so no
// dialog opens. Only a successful export replaces the contents and logs the rename.
TEST_F(ExportsTest, ExistingTargetIsReplacedOnlyBySuccessfulExport) {
  // The mended behaviour: the job deletes nothing; the runtime writes a
  // temporary file beside the target and renames it over it on success.
  struct Case {
    const char* output;
    bool fails;
  } cases[] = {{"pdf", false}, {"pdf", true}, {"email", false}, {"email", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + (c.fails ? "/fails" : "/ok"));
    log.Clear();
    messages.shown.clear();
    // The failure table is reset each time, because an earlier case armed an Export failure.
    report->failures = {};
    files.AddFile("/docs/mapa.pdf");
    report->contents["/docs/mapa.pdf"] = "earlier";
    job->FicheiroPDF("/docs/mapa.pdf");
    if (c.fails) report->failures.Fail("Export", 20507, "Falha na exportação");
    std::string(c.output) == "pdf" ? Pdf() : Email();

    // The job deletes nothing itself, and the ".part" file is gone after both success and failure.
    EXPECT_EQ(log.Starting("DeleteFile").size(), 0u);
    EXPECT_EQ(dialogs.created, 0);
    EXPECT_TRUE(files.entries.count("/docs/mapa.pdf"));
    EXPECT_FALSE(files.entries.count("/docs/mapa.pdf.part"));
    EXPECT_EQ(report->contents["/docs/mapa.pdf"], c.fails ? "earlier" : "exported");
    EXPECT_EQ(log.Has("Runtime.Rename(/docs/mapa.pdf.part,/docs/mapa.pdf)"), !c.fails);
    if (c.fails) {
      const std::string closing = std::string(c.output) == "pdf"
                                      ? "Na função VisualizarPDF do modCrystal"
                                      : "Na função VisualizarEmail do modCrystal";
      EXPECT_EQ(messages.shown, Calls{EngineMessage(20507, "Falha na exportação", closing)});
      // A failed export leaves the stored PDF name as it was.
      EXPECT_EQ(job->FicheiroPDF(), "/docs/mapa.pdf");
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
  }
}

// On cancel the name stays empty and the export still runs with an empty DiskFileName, which the
// report passes straight on with no temporary file. Because the name is empty, the next run
// creates a second dialog.
TEST_F(ExportsTest, CancelledPdfDialogLeavesTheNameEmptyAndAsksAgain) {
  dialogs.Cancel();
  Pdf();
  EXPECT_EQ(Dialog(), DialogCalls(kPdfFilter, false));
  EXPECT_EQ(job->FicheiroPDF(), "");
  // The runtime gets the empty name and decides.
  EXPECT_TRUE(log.Has("Report[Mapa].ExportOptions.DiskFileName=String:"));
  EXPECT_TRUE(log.Has("Report[Mapa].Export(False)"));
  dialogs.Choose("/tmp/a.pdf");
  Pdf();
  EXPECT_EQ(dialogs.created, 2);
  EXPECT_EQ(job->FicheiroPDF(), "/tmp/a.pdf");
}

// A dialog that cannot be created is reported by VisualizarPDF's handler with the standard
// description, and nothing is exported. A ShowSave failure after CancelError is set is treated
// like a cancel: no filename read, the dialog released, an empty name, and no message.
TEST_F(ExportsTest, DialogErrorsBeforeAndAfterCancelError) {
  // Before CancelError: the output's own handler reports it, nothing exported.
  dialogs.refuseCreate = true;
  Pdf();
  EXPECT_EQ(messages.shown,
            Calls{EngineMessage(err::kCannotCreateObject, "Na função VisualizarPDF do modCrystal")});
  EXPECT_FALSE(log.Has("Report[Mapa].Export(False)"));

  // After it: the dialog is released and the name is empty.
  dialogs.refuseCreate = false;
  messages.shown.clear();
  log.Clear();
  dialogs.Choose("/tmp/b.xls");
  // Arms ShowSave to fail; creation succeeds this time.
  dialogs.dialogFailures.Fail("ShowSave", err::kInvalidCall);
  Excel();
  EXPECT_EQ(Dialog(), (Calls{"Create(MSComDlg.CommonDialog)", "Dialog.CancelError=True",
                             "Dialog.Flags=4", "Dialog.Filter=" + std::string(kExcelFilter),
                             "Dialog.FilterIndex=0", "Dialog.ShowSave()", "Dialog.Release"}));
  EXPECT_TRUE(log.Has("Report[Mapa].ExportOptions.DiskFileName=String:"));
  EXPECT_TRUE(messages.shown.empty());
}

// Excel opens its dialog on every run and takes the queued answers in order. It never stores the
// name in FicheiroPDF and does not delete the file that already exists.
TEST_F(ExportsTest, ExcelAsksOnEveryRunAndDoesNotKeepTheName) {
  files.AddFile("/docs/vendas.xls");
  dialogs.Choose("/docs/vendas.xls");
  dialogs.Choose("/docs/outro.xls");
  Excel();
  EXPECT_EQ(Dialog(), DialogCalls(kExcelFilter, true));
  Excel();
  EXPECT_EQ(dialogs.created, 2);
  EXPECT_EQ(log.Starting("Report[Mapa].ExportOptions.DiskFileName"),
            (Calls{"Report[Mapa].ExportOptions.DiskFileName=String:/docs/vendas.xls",
                   "Report[Mapa].ExportOptions.DiskFileName=String:/docs/outro.xls"}));
  EXPECT_EQ(job->FicheiroPDF(), "");
  EXPECT_EQ(log.Starting("DeleteFile").size(), 0u);
  EXPECT_EQ(Traces().back(), "Fim da visualização por Excel");
}

// VersaoCRYSTAL decides the format-specific writes: 0 writes a format and three layout options, 1
// writes only a different format, and 2 writes none. The common options always come first, then
// DisplayProgressDialog=False, then Export.
TEST_F(ExportsTest, ExcelFormatByRuntimeGeneration) {
  const std::string o = "Report[Mapa].ExportOptions.";
  const Calls common{o + "DestinationType=Integer:1", o + "DiskFileName=String:/x.xls",
                     o + "ExcelAreaType=Integer:4", o + "ExcelUseTabularFormat=Boolean:True",
                     o + "ExcelUseWorksheetFunctions=Boolean:True",
                     o + "ExcelUseConstantColumnWidth=Boolean:False"};
  struct Case {
    int32_t versao;
    Calls format;
  } cases[] = {
      {0,
       {o + "FormatType=Integer:36", o + "ExcelMaintainColumnAlignment=Boolean:True",
        o + "ExcelShowGridlines=Boolean:False",
        o + "ExcelMaintainRelativeObjectPosition=Boolean:True"}},
      {1, {o + "FormatType=Integer:29"}},
      {2, {}},  // the template's own format
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    log.Clear();
    job->VersaoCRYSTAL(c.versao);
    dialogs.Choose("/x.xls");
    Excel();
    // The expected list is assembled in log order: common, format-specific, progress dialog,
    // Export.
    Calls expected = common;
    expected.insert(expected.end(), c.format.begin(), c.format.end());
    expected.push_back("Report[Mapa].DisplayProgressDialog=False");
    expected.push_back("Report[Mapa].Export(False)");
    EXPECT_EQ(Options(), expected);
  }
}

// Only VersaoCRYSTAL 0 writes the file, PDF format and mail options. Values 1 and 7 write none of
// them, leaving only the tail. With FicheiroPDF set, no dialog opens in any case.
TEST_F(ExportsTest, MailOptionsOnlyForVersion10) {
  job->FicheiroPDF("/tmp/mapa.pdf");
  job->emailTo("ana@exemplo.pt;rui@exemplo.pt");
  job->emailSubject("Vendas");
  job->emailMessage("Segue o mapa.");
  job->emailCC("chefe@exemplo.pt");
  const std::string o = "Report[Mapa].ExportOptions.";
  // These three calls end every mail export, whatever the version.
  const Calls tail{"Report[Mapa].DisplayProgressDialog=True",
                   "Report[Mapa].EnableParameterPrompting=True", "Report[Mapa].Export(False)"};
  struct Case {
    int32_t versao;
    bool offersCopies;
    Calls options;
  } cases[] = {
      {0, true,
       {o + "DiskFileName=String:/tmp/mapa.pdf", o + "FormatType=Integer:31",
        o + "PDFExportAllPages=Boolean:True", o + "DestinationType=Integer:2",
        o + "MailToList=String:ana@exemplo.pt;rui@exemplo.pt",
        o + "MailCcList=String:chefe@exemplo.pt", o + "MailSubject=String:Vendas",
        o + "MailMessage=String:Segue o mapa."}},
      // A runtime without a copy list: the message still goes out.
      {0, false,
       {o + "DiskFileName=String:/tmp/mapa.pdf", o + "FormatType=Integer:31",
        o + "PDFExportAllPages=Boolean:True", o + "DestinationType=Integer:2",
        o + "MailToList=String:ana@exemplo.pt;rui@exemplo.pt", o + "MailSubject=String:Vendas",
        o + "MailMessage=String:Segue o mapa."}},
      {1, true, {}},
      {7, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.versao) + (c.offersCopies ? "/cc" : "/sem cc"));
    log.Clear();
    // The base fake options are used for the case without a copy list; there the copy list is not
    // written, and the rest still follows.
    report->exportOptions = c.offersCopies
                                ? std::make_shared<ExportOptionsWithCopies>(runtime.ctx, log)
                                : std::make_shared<FakeCrExportOptions>(runtime.ctx, "Report[Mapa]");
    job->VersaoCRYSTAL(c.versao);
    Email();
    Calls expected = c.options;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Options(), expected);
    EXPECT_EQ(Traces().front(), "Inicio da visualização por email");
    EXPECT_EQ(Traces().back(), "Fim da visualização por email");
  }
  EXPECT_EQ(dialogs.created, 0);
  EXPECT_TRUE(messages.shown.empty());
}

// With Export failing, each export shows one message whose closing names its own function. The run
// leaves before that export's closing trace is written.
TEST_F(ExportsTest, FailureEndsEachExportWithoutItsClosingTrace) {
  struct Case {
    // Pointer to a fixture helper, called through this for each case.
    void (ExportsTest::*run)();
    const char* closing;
    const char* lastTrace;
  } cases[] = {
      {&ExportsTest::Pdf, "Na função VisualizarPDF do modCrystal", "FIm da Visualização PDF"},
      {&ExportsTest::Email, "Na função VisualizarEmail do modCrystal",
       "Fim da visualização por email"},
      {&ExportsTest::Excel, "Na função VisualizarExcel do modCrystal",
       "Fim da visualização por Excel"},
  };
  report->failures.Fail("Export", 20599, "Sem espaço em disco");
  job->FicheiroPDF("/tmp/a.pdf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closing);
    log.Clear();
    messages.shown.clear();
    // The queued answer serves only the Excel run; PDF and mail use the preset FicheiroPDF.
    dialogs.Choose("/tmp/a.xls");
    (this->*c.run)();
    EXPECT_EQ(messages.shown, Calls{EngineMessage(20599, "Sem espaço em disco", c.closing)});
    EXPECT_NE(Traces().back(), c.lastTrace);
  }
}

}  // namespace
}  // namespace tarvonel::testing
