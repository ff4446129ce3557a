/*
 * Tests the report runtime end to end, from opening a template to the finished PDF, print job or
 * mail. Each test builds a RuntimeHarness over a temporary folder. It opens a template, logs its
 * tables on to a SQLite file, gives every parameter a value, and then exports, prints or lays the
 * report out. Results are read back through pdfinfo, pdftotext, pdffonts, pdftoppm, zbarimg and
 * the sqlite3 shell. Failures are checked by error number, by the exact Portuguese description,
 * and by no output file being left behind.
 */
#include "engine/runtime/runtime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "engine/paint/barcode.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "platform/mail.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

// Page width and height in points as pdfinfo reports them.
std::pair<double, double> PageSize(const std::string& pdf) {
  // Shared by both the search below and the returned captures, which point into `info`.
  std::smatch m;
  const std::string info = Shell("pdfinfo " + Quote(pdf));
  // Captures the decimal width and height; with no match (missing file, tool absent) it returns
  // zeros, so ExpectSize fails and prints the path.
  if (!std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

int PageCount(const std::string& pdf) {
  std::smatch m;
  const std::string info = Shell("pdfinfo " + Quote(pdf));
  // Returns -1 when pdfinfo prints no "Pages:" line, which can never equal an expected count.
  return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
}

// The PDF's page size within half a point (some writers round to whole points).
void ExpectSize(const std::string& pdf, double width, double height) {
  // Both values are in points, as pdfinfo prints them.
  const auto [w, h] = PageSize(pdf);
  EXPECT_NEAR(w, width, 0.5) << pdf;
  EXPECT_NEAR(h, height, 0.5) << pdf;
}

// Each test gets its own temporary folder, demo database and runtime, so no test sees another's
// files or rows.
class LabelRuntime : public ::testing::Test {
 protected:
  // Rebuilt before every test, so rows a test inserts are gone in the next one.
  void SetUp() override { MakeDemoDatabase(db_); }

  // The label opened and logged on as the report job does (version 10).
  std::shared_ptr<CrReport> OpenLabel(const std::string& customer) {
    // Opened with the default class name, so this goes through the version 10 application object.
    auto report = rt_.Open(Demo() + "/Crpt_Etiq.rpt");
    auto table = report->Database()->Tables()->Item(1);
    auto props = table->ConnectionProperties();
    props->Item("Provider")->Value("SQLOLEDB");
    props->Item("Data Source")->Value(db_);
    props->Item("User ID")->Value("sa");
    props->Item("Password")->Value("segredo");
    props->Item("Initial Catalog")->Value("DEMO");
    // EXPECT rather than ASSERT, so a failed logon still runs on to the export, whose error then
    // shows what went wrong.
    EXPECT_TRUE(table->TestConnectivity());
    // The label's first parameter is the customer code that selects the single row to print.
    report->ParameterFields()->Item(1)->AddCurrentValue(customer);
    return report;
  }

  std::string ExportPdf(CrReport& report, const std::string& name = "etiqueta.pdf") {
    // Every export lands in the test's own folder, so the checks that nothing was written only
    // need to look there.
    const std::string out = dir_ / name;
    auto options = report.ExportOptions();
    options->FormatType(crexport::kFormatPdf);
    options->DestinationType(crexport::kDestinationDisk);
    options->DiskFileName(out);
    report.Export(false);
    return out;
  }

  // Members are built in declaration order, so the folder exists before db_ and rt_ derive their
  // paths from it.
  TempFolder dir_;
  std::string db_ = dir_ / "demo.db";
  RuntimeHarness rt_{dir_ / "pdf"};
};

// Reads the exported PDF back as text, page metadata and font table, for customer C0001.
TEST_F(LabelRuntime, LabelPdfHasTheCustomerTheLabelSizeAndEmbeddedFonts) {
  auto report = OpenLabel("C0001");
  const std::string pdf = ExportPdf(*report);

  const std::string text = Shell("pdftotext -layout " + Quote(pdf) + " -");
  EXPECT_NE(text.find("Álvaro Conceição Gonçalves"), std::string::npos) << text;
  EXPECT_NE(text.find("Rua da Estação, 12"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("4700-123 +Braga"))) << text;
  EXPECT_NE(text.find("Portugal"), std::string::npos);
  // Only C0001 was selected, so the other demo customer's name must not appear.
  EXPECT_EQ(text.find("Magalhães"), std::string::npos) << "another customer printed";

  // A twip is a twentieth of a point: 5669 / 20 = 283.45 and 2835 / 20 = 141.75, within
  // ExpectSize's half point.
  ExpectSize(pdf, 283.45, 141.75);  // 5669 x 2835 twips
  EXPECT_EQ(PageCount(pdf), 1);
  // The report title is expected in the PDF metadata that pdfinfo prints.
  EXPECT_NE(Shell("pdfinfo " + Quote(pdf)).find("Etiqueta de Cliente"), std::string::npos) << "title";

  // Every font listed is embedded (column "emb" is "yes").
  const std::string fonts = Shell("pdffonts " + Quote(pdf));
  std::istringstream lines(fonts);
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    // Skips the pdffonts header, its dashed rule and blank lines, so only font rows are counted.
    if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0 || line.empty()) continue;
    ++listed;
    // Anchored at the line end: "yes" in the emb column, then the sub and uni columns, then the
    // object and generation numbers.
    EXPECT_TRUE(std::regex_search(line, std::regex(" yes +(yes|no) +(yes|no) +\\d+ +\\d+$"))) << line;
  }
  // Guards against empty pdffonts output passing the loop without checking anything.
  EXPECT_GE(listed, 1) << fonts;
}

TEST_F(LabelRuntime, AChineseNamePrintsThroughAFallbackFontAndExtractsAsWritten) {
  sqlite3* db = nullptr;
  sqlite3_open(db_.c_str(), &db);
  // Inserted after SetUp built the database, so this customer exists only in this test.
  Exec(db, "INSERT INTO Clientes VALUES ('C0100', '王小明 Sofia Figueira', 'Rua Augusta, 1', '1100-048', 'Lisboa', "
           "'Portugal')");
  sqlite3_close(db);
  const std::string pdf = ExportPdf(*OpenLabel("C0100"));
  EXPECT_NE(Shell("pdftotext " + Quote(pdf) + " -").find("王小明 Sofia Figueira"), std::string::npos);
  // DejaVu for the Latin letters and another font, embedded, for the Chinese.
  std::istringstream fonts(Shell("pdffonts " + Quote(pdf)));
  std::string line;
  int dejavu = 0, others = 0;
  while (std::getline(fonts, line)) {
    if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0 || line.empty()) continue;
    // Stricter than the previous test: each font must be embedded, subset and carry a Unicode map,
    // so the extracted text matches what was written.
    EXPECT_TRUE(std::regex_search(line, std::regex(" yes +yes +yes +\\d+ +\\d+$"))) << "embedded subset: " << line;
    // The conditional picks which counter to increment, so every font row is counted exactly once.
    ++(line.find("DejaVu") != std::string::npos ? dejavu : others);
  }
  EXPECT_GE(dejavu, 1);
  EXPECT_GE(others, 1) << "no fallback font";
}

TEST_F(LabelRuntime, BarcodePrintsAsBarsUnderTheAddress) {
  auto report = OpenLabel("C0001");
  const std::string pdf = ExportPdf(*report);
  // Rendered back at 144 dpi; a row through the barcode alternates dark and
  // light many times, a row through the address does not.
  Shell("pdftoppm -r 144 -gray -singlefile " + Quote(pdf) + " " + Quote(dir_ / "page"));
  std::ifstream pgm(dir_ / "page.pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  // Reads the PGM header: magic, width, height and maximum grey value.
  pgm >> magic >> w >> h >> max;
  // Consumes the single whitespace byte after the header, so the binary pixel data is read from
  // its first byte.
  pgm.get();
  // One byte per pixel, as an 8-bit grey PGM from pdftoppm holds.
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h);
  pgm.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  // If pdftoppm wrote nothing, magic stays empty and this stops the test before any pixel is
  // indexed.
  ASSERT_EQ(magic, "P5");
  const auto transitions = [&](int twipsY) {
    // At 144 dpi and 1440 twips per inch, a row is twips / 10, truncated: 1913 twips gives pixel
    // row 191 and 1313 gives 131.
    const int y = twipsY * 144 / 1440;
    int count = 0;
    for (int x = 1; x < w; ++x)
      count += (pixels[y * w + x] < 128) != (pixels[y * w + x - 1] < 128);
    return count;
  };
  EXPECT_GT(transitions(113 + 1400 + 400), 30);  // through the bars
  EXPECT_LT(transitions(113 + 1200), 4);         // blank band above them
}

TEST_F(LabelRuntime, BarcodeReadsBackAsTheCustomerCode) {
  auto report = OpenLabel("C0001");
  const std::string pdf = ExportPdf(*report);
  Shell("pdftoppm -r 300 -png -singlefile " + Quote(pdf) + " " + Quote(dir_ / "label"));
  // With --raw and -q zbarimg prints only the decoded data and a newline, so this exact string
  // means one barcode was found and it carries the code.
  EXPECT_EQ(Shell("zbarimg --nodbus --raw -q " + Quote(dir_ / "label.png") + " 2>/dev/null"), "C0001\n");
}

TEST_F(LabelRuntime, CustomerCodeThatCode128CannotCarryFailsTheRunAndWritesNothing) {
  sqlite3* db = nullptr;
  sqlite3_open(db_.c_str(), &db);
  // A code outside Latin-1, which the label's Code 128 barcode cannot encode.
  Exec(db, "INSERT INTO Clientes VALUES ('C北京', 'Li Wei', 'Rua 1', '1000-001', 'Lisboa', 'Portugal')");
  sqlite3_close(db);
  auto report = OpenLabel("C北京");
  try {
    ExportPdf(*report);
    FAIL() << "exported";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kInvalidBarcode);
    // The message names the barcode's position in the template (its path built from Demo()), the
    // field, the rule and the first character it cannot encode.
    EXPECT_EQ(e.Description(), "O código de barras (Code 128, linha 53, coluna 5 de " + Demo() +
                                   "/Crpt_Etiq.rpt) não pode codificar o valor \"C北京\" do campo Clientes.Cliente: o "
                                   "Code 128 só codifica os caracteres do Latim-1 (ISO 8859-1), e o valor tem \"北\".");
  }
  // The failure must come before the file is created, not leave a partial PDF behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "etiqueta.pdf"));
}

// Through the report job's runtime: the query fetches the columns that only
// expressions read, and a formula that fails stops the export naming itself.
TEST_F(LabelRuntime, FormulasReadTheirColumnsAndAFailingOneWritesNothing) {
  const std::string path = dir_ / "formulas.rpt";
  // Vendas.Anulado appears only in suppress-if, so the query must still fetch it. The footer
  // formula divides by the Zero parameter.
  std::ofstream(path) << R"(tarvonel-template 1
table Vendas {
  data-source "demo.db"
}
order Vendas.Documento
area details {
  section {
    height 300
    suppress-if Vendas.Anulado = 1
    formula 0 0 6000 240 Vendas.Documento & ": " & FormatNumber(Vendas.Total) & " em " & FormatDate(Vendas.Data, "dd/mm")
  }
}
area report-footer {
  section {
    height 300
    formula 0 0 6000 240 "Média: " & 1 / ?Zero
  }
}
parameter Zero {
  type number
}
)";
  // Each call opens the template afresh, so the failing run shares no parameter values with the
  // successful one.
  auto open = [&](double zero) {
    auto report = rt_.Open(path);
    report->Database()->Tables()->Item(1)->SetLogOnInfo(db_, "DEMO", "sa", "");
    report->ParameterFields()->Item(1)->AddCurrentValue(zero);
    return report;
  };
  // Zero = 4 gives 1 / 4 = 0.25, printed with the Portuguese decimal comma as "0,25", just as
  // 123.5 prints "123,50".
  const std::string text = Shell("pdftotext " + Quote(ExportPdf(*open(4), "formulas.pdf")) + " -");
  EXPECT_NE(text.find("FA 2024/1: 123,50 em 01/03"), std::string::npos) << text;
  EXPECT_NE(text.find("FA 2024/2: 80,00 em 05/03"), std::string::npos) << text;
  // FA 2024/3 is the demo sale with Anulado = 1, so suppress-if hides its section.
  EXPECT_EQ(text.find("FA 2024/3"), std::string::npos) << text;
  EXPECT_NE(text.find("Média: 0,25"), std::string::npos) << text;
  try {
    ExportPdf(*open(0), "falha.pdf");
    FAIL() << "exported";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kDivisionByZero);
    EXPECT_EQ(e.Description(), "Erro na expressão \"\"Média: \" & 1 / ?Zero\" (" + path +
                                   ", linha 16, coluna 40): divisão por zero");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "falha.pdf"));
}

TEST_F(LabelRuntime, CustomerCodeWithAQuoteSelectsThatCustomerAndChangesNothing) {
  // The code holds a quote, so it must be passed to the query as a value for this row to be found.
  auto report = OpenLabel("O'BRIEN");
  const std::string text = Shell("pdftotext " + Quote(ExportPdf(*report)) + " -");
  EXPECT_NE(text.find("Seán O'Brien"), std::string::npos) << text;
  EXPECT_EQ(text.find("Álvaro"), std::string::npos);

  // A value with quotes and OR must be compared as one literal code: no customer matches, and the
  // label lays out as a single empty page.
  auto other = OpenLabel("x' OR '1'='1");
  EXPECT_EQ(LayOut(*other).pages.size(), 1u) << "an empty label, not every customer";
  // MakeDemoDatabase inserts three customers, so "3" shows the table was left as it was.
  const std::string all = Shell("sqlite3 " + Quote(db_) + " 'SELECT COUNT(*) FROM Clientes'");
  EXPECT_EQ(all, "3\n");
}

TEST_F(LabelRuntime, PaperSizeAndOrientationOverridesReachThePdf) {
  struct Case {
    int32_t size, orientation;
    double width, height;
  };
  // A size or orientation of 0 means the override is not set. The first case turns the label
  // alone, swapping its width and height.
  for (const Case& c : {Case{0, 2, 141.75, 283.45}, Case{9, 0, 595.3, 841.9}, Case{9, 2, 841.9, 595.3},
                        Case{1, 0, 612, 792}}) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.orientation));
    auto report = OpenLabel("C0002");
    if (c.size) report->PaperSize(c.size);
    if (c.orientation) report->PaperOrientation(c.orientation);
    ExpectSize(ExportPdf(*report), c.width, c.height);
  }
  auto report = OpenLabel("C0002");
  // Values the runtime does not accept are refused when set, not when exported.
  EXPECT_THROW(report->PaperSize(7), Error);
  EXPECT_THROW(report->PaperOrientation(3), Error);
}

TEST_F(LabelRuntime, Version85LogsOnWithFourValues) {
  // Same label through the version 8.5 application class, logged on with SetLogOnInfo alone rather
  // than connection properties.
  auto report = rt_.Open(Demo() + "/Crpt_Etiq.rpt", kCrystalApplication85);
  auto table = report->Database()->Tables()->Item(1);
  table->SetLogOnInfo(db_, "DEMO", "sa", "segredo");
  EXPECT_TRUE(table->TestConnectivity());
  report->ParameterFields()->Item(1)->AddCurrentValue(std::string("C0002"));
  EXPECT_NE(Shell("pdftotext " + Quote(ExportPdf(*report)) + " -").find("Maria João Magalhães"), std::string::npos);
  // The password can be written but is never read back.
  EXPECT_EQ(table->ConnectionProperties()->Item("password")->Value(), Variant(std::string()));
  // Values given through SetLogOnInfo show up as connection properties.
  EXPECT_EQ(table->ConnectionProperties()->Item("Data Source")->Value(), Variant(db_));
}

TEST_F(LabelRuntime, TestConnectivityIsFalseForAMissingDatabaseOrTable) {
  auto report = rt_.Open(Demo() + "/Crpt_Etiq.rpt");
  auto table = report->Database()->Tables()->Item(1);
  // A database file that does not exist must make TestConnectivity false.
  table->SetLogOnInfo(dir_ / "nao_existe.db", "DEMO", "sa", "");
  EXPECT_FALSE(table->TestConnectivity());
  // The check must not leave behind an empty database file, which opening a missing SQLite file
  // would otherwise create.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nao_existe.db")) << "no database created by a test";

  const std::string tpl = dir_ / "fornecedores.rpt";
  // A minimal template whose only table is not in the demo schema, so the database opens but the
  // table is missing.
  std::ofstream(tpl) << "tarvonel-template 1\ntable Fornecedores\n";
  auto missing = rt_.Open(tpl)->Database()->Tables()->Item(1);
  missing->SetLogOnInfo(db_, "DEMO", "sa", "");
  EXPECT_FALSE(missing->TestConnectivity());
}

TEST_F(LabelRuntime, ALabelWithoutItsParameterValueFailsWithTheParameterName) {
  auto report = OpenLabel("C0001");
  // Leaves the Cliente parameter with no value, so the export must stop before writing.
  report->ParameterFields()->Item(1)->ClearCurrentValueAndRange();
  try {
    ExportPdf(*report);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kParameterWithoutValue);
    EXPECT_EQ(e.Description(), "O parâmetro Cliente não tem valor");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "etiqueta.pdf"));
}

TEST_F(LabelRuntime, FailedExportLeavesAnExistingFileWhole) {
  const std::string target = dir_ / "etiqueta.pdf";
  std::ofstream(target) << "anterior";
  auto report = OpenLabel("C0001");
  // Points the label at a missing database, so the export fails after the target path is known.
  report->Database()->Tables()->Item(1)->SetLogOnInfo(dir_ / "nao_existe.db", "", "", "");
  EXPECT_THROW(ExportPdf(*report), Error);
  std::ifstream in(target);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "anterior");
  // The folder holds only demo.db and the earlier file: the failed export left no temporary file
  // next to its target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2) << "no temporary left";
}

// The job passes on the empty name of a cancelled save dialog: nothing is
// written anywhere and nothing fails, for either format.
TEST_F(LabelRuntime, AnExportToNoFileIsACancelThatWritesNothing) {
  // Checked for both PDF and Excel output.
  for (const int16_t format : {crexport::kFormatPdf, crexport::kFormatExcel10}) {
    auto report = OpenLabel("C0001");
    auto options = report->ExportOptions();
    options->FormatType(format);
    options->DestinationType(crexport::kDestinationDisk);
    options->DiskFileName("");
    EXPECT_NO_THROW(report->Export(false)) << format;
    // Nothing but the database in the folder after each round, so neither format wrote a file
    // anywhere under it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1) << "only the database";
  }
}

TEST_F(LabelRuntime, VirtualPrinterWritesEachJobWithItsCopies) {
  auto report = OpenLabel("C0001");
  // The first job asks for three copies, which the test expects as three pages in one PDF.
  report->PrintOut(false, 3, false);
  report->PrintOut(false);
  std::vector<std::string> jobs;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "pdf")) jobs.push_back(e.path().string());
  // Sorted so jobs[0] is the three-copy job and jobs[1] the single copy.
  std::sort(jobs.begin(), jobs.end());
  ASSERT_EQ(jobs.size(), 2u);
  // The virtual printer names each file after the report title.
  EXPECT_NE(jobs[0].find("Etiqueta de Cliente-20"), std::string::npos) << jobs[0];
  EXPECT_EQ(PageCount(jobs[0]), 3);
  EXPECT_EQ(PageCount(jobs[1]), 1);
}

TEST_F(LabelRuntime, MailWithoutAMailServiceFailsClearly) {
  auto report = OpenLabel("C0001");
  auto options = report->ExportOptions();
  options->FormatType(crexport::kFormatPdf);
  // With no mail service in the services, the export must fail with kExportFailed rather than drop
  // the message.
  options->DestinationType(crexport::kDestinationMail);
  options->MailToList("cliente@example.com");
  try {
    report->Export(false);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kExportFailed);
    // The description is checked to name the mail service ("correio").
    EXPECT_NE(e.Description().find("correio"), std::string::npos);
  }
}

TEST_F(LabelRuntime, MailCarriesRecipientsCopiesAndThePdf) {
  struct RecordingMail : Mail {
    void Send(const MailMessage& m) override {
      sent = m;
      // Checked during Send because the attachment may not outlive the call, as the failing-mail
      // test below shows.
      attachmentExisted = !m.attachments.empty() && std::filesystem::exists(m.attachments[0]);
    }
    MailMessage sent;
    bool attachmentExisted = false;
  } mail;
  // The runtime sends through this recorder instead of a real mail service.
  rt_.services->mail = &mail;
  auto report = OpenLabel("C0001");
  auto options = report->ExportOptions();
  options->FormatType(crexport::kFormatPdf);
  options->DestinationType(crexport::kDestinationMail);
  // The list is split on ';' and trimmed, and the empty entry after the trailing ';' is dropped,
  // leaving two recipients.
  options->MailToList(" a@example.com ; b@example.com;");
  options->MailCcList("copia@example.com");
  options->MailSubject("Etiqueta");
  report->Export(false);
  EXPECT_EQ(mail.sent.to, (std::vector<std::string>{"a@example.com", "b@example.com"}));
  EXPECT_EQ(mail.sent.cc, (std::vector<std::string>{"copia@example.com"}));
  EXPECT_EQ(mail.sent.subject, "Etiqueta");
  EXPECT_TRUE(mail.attachmentExisted);
  // mail lives on this stack frame, so the services must not keep its address once the test body
  // returns.
  rt_.services->mail = nullptr;
}

// Walks the sales listing's object model without a database: areas, sections, objects, subreports,
// parameters and printer.
TEST(ReportObjects, AreasSectionsObjectsAndSubreportsAsTheEngineWalksThem) {
  TempFolder dir;
  RuntimeHarness rt(dir / "pdf");
  auto report = rt.Open(Demo() + "/Vendas.rpt");
  EXPECT_EQ(report->ReportTitle(), "Listagem de Vendas");
  auto areas = report->Areas();
  // Collections are indexed from 1, so the six areas are Item(1) to Item(6), and Item(7) below
  // throws.
  ASSERT_EQ(areas->Count(), 6);
  EXPECT_EQ(areas->Item(2)->Name(), "group-header Cliente");
  auto details = areas->Item(3)->Sections()->Item(1)->ReportObjects();
  // The last object in the first details section is the subreport.
  auto sub = details->Item(details->Count());
  EXPECT_EQ(sub->Kind(), crkind::kSubreport);
  // Repeated calls return the same object, so logon info set on it is still there when the report
  // runs.
  EXPECT_EQ(sub->OpenSubreport(), sub->OpenSubreport()) << "one subreport object keeps its logon";
  EXPECT_EQ(sub->OpenSubreport()->Database()->Tables()->Item(1)->Name(), "LinhasVendas");
  // Asking a non-subreport object for a subreport throws.
  EXPECT_THROW(details->Item(1)->OpenSubreport(), Error);
  EXPECT_THROW(areas->Item(7), Error);
  auto params = report->ParameterFields();
  ASSERT_EQ(params->Count(), 5);
  EXPECT_EQ(params->Item(3)->NumberOfDefaultValues(), 3);
  EXPECT_EQ(params->Item(3)->GetNthDefaultValue(2), Variant("C0360"));
  EXPECT_TRUE(params->Item(3)->EnableMultipleValues());
  // The driver name changes from "DISPLAY" to the one given to SelectPrinter.
  EXPECT_EQ(report->DriverName(), "DISPLAY");
  report->SelectPrinter("Tarvonel PDF", "Tarvonel PDF", "PDF:");
  EXPECT_EQ(report->DriverName(), "Tarvonel PDF");
}

TEST(SalesListing, DateRangeCustomersBooleanAndSubreportLines) {
  TempFolder dir;
  MakeDemoDatabase(dir / "demo.db");
  RuntimeHarness rt(dir / "pdf");
  auto report = rt.Open(Demo() + "/Vendas.rpt");
  auto tables = report->Database()->Tables();
  // Every table of the main report is logged on, one by one, to the demo file.
  for (int i = 1; i <= tables->Count(); ++i) tables->Item(i)->SetLogOnInfo(dir / "demo.db", "DEMO", "sa", "");
  auto details = report->Areas()->Item(3)->Sections()->Item(1)->ReportObjects();
  // The subreport has its own tables, which need their own logon.
  details->Item(details->Count())->OpenSubreport()->Database()->Tables()->Item(1)->SetLogOnInfo(
      dir / "demo.db", "DEMO", "sa", "");
  auto p = report->ParameterFields();
  // Parameters 1 and 2 take the date range, one as a date value and one as regional text. Then
  // come the customers, the title text and the boolean.
  p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
  p->Item(2)->AddCurrentValue(std::string("31-12-2024"));  // regional text, as the job passes it
  // The customer list may not be empty, so it is given every demo code.
  GiveEveryCustomer(*p->Item(3));
  p->Item(4)->AddCurrentValue(std::string("Vendas de Portugal"));
  p->Item(5)->AddCurrentValue(false);

  const std::string all = [&] {
    auto o = report->ExportOptions();
    o->FormatType(crexport::kFormatPdf);
    o->DestinationType(crexport::kDestinationDisk);
    o->DiskFileName(dir / "vendas.pdf");
    report->Export(false);
    return Shell("pdftotext -layout " + Quote(dir / "vendas.pdf") + " -");
  }();
  EXPECT_NE(all.find("Vendas de Portugal"), std::string::npos) << all;
  EXPECT_TRUE(std::regex_search(all, std::regex("C0001 +Álvaro Conceição Gonçalves +Braga\n+ *FA 2024/1 +01-03-2024 +123,50")))
      << all;
  EXPECT_TRUE(std::regex_search(all, std::regex("A002 +Porcas +97,00 +1,00"))) << "subreport line";
  EXPECT_NE(all.find("FA 2024/2"), std::string::npos);
  // FA 2024/3 is the demo sale with Anulado = 1.
  EXPECT_EQ(all.find("FA 2024/3"), std::string::npos) << "cancelled document left out";
  // The print date comes from the harness's fixed clock (17 May 2024), written in the regional
  // day-month-year form.
  EXPECT_NE(all.find("17-05-2024"), std::string::npos) << "print date";

  // Replaces the customer list with one code before the second run.
  p->Item(3)->ClearCurrentValueAndRange();
  p->Item(3)->AddCurrentValue(std::string("C0002"));
  p->Item(5)->AddCurrentValue(true);
  // Lays the report out without exporting, so the text is read straight from the page items.
  const Document doc = LayOut(*report);
  std::string texts;
  // at(0) throws if the layout has no pages, failing the test instead of reading out of range.
  for (const auto& item : doc.pages.at(0).items)
    if (const auto* t = std::get_if<TextItem>(&item)) texts += t->text + "|";
  EXPECT_NE(texts.find("FA 2024/2|"), std::string::npos);
  EXPECT_EQ(texts.find("FA 2024/1|"), std::string::npos) << "only the chosen customer";
}

// A template without tables: a time, a date and a text parameter printed on
// one page, with a printer stored that this machine does not have.
constexpr char kHoras[] = R"(tarvonel-template 1
title "Horas"
page {
  paper-size 9
  orientation portrait
}
printer {
  driver "winspool"
  device "Escritorio HP LaserJet"
  port "IP_10.0.0.5"
}
parameter Hora {
  prompt "01Hora"
  type time
}
parameter Dia {
  prompt "02Dia"
  type date
}
area report-header {
  section Unica {
    height 900
    field 0 0 6000 300 ?Hora
    field 0 300 6000 300 ?Dia
  }
}
)";

class SmallReport : public ::testing::Test {
 protected:
  // Writes the template anew on each call before opening it.
  std::shared_ptr<CrReport> Open() {
    const std::string path = dir_ / "horas.rpt";
    std::ofstream(path) << kHoras;
    return rt_.Open(path);
  }
  std::string ExportPdf(CrReport& report, const std::string& file) {
    auto options = report.ExportOptions();
    options->FormatType(crexport::kFormatPdf);
    options->DestinationType(crexport::kDestinationDisk);
    options->DiskFileName(file);
    report.Export(false);
    return file;
  }
  // Returns the Error's number, or 0 when nothing is thrown. Exceptions of other types are not
  // caught.
  static int32_t ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  }

  TempFolder dir_;
  RuntimeHarness rt_{dir_ / "pdf"};
};

TEST_F(SmallReport, ATimeParameterTakesATimeAloneAndADateNoBareNumber) {
  auto report = Open();
  auto hora = report->ParameterFields()->Item(1);
  auto dia = report->ParameterFields()->Item(2);
  // A time written as "10:30" is accepted for the time parameter.
  hora->AddCurrentValue(Variant("10:30"));
  for (const char* bad : {"2024", "310324", "10h30"}) {
    // Each rejected string leaves the parameters as they were, so the valid values given later are
    // the only ones printed.
    EXPECT_EQ(ErrorOf([&] { dia->AddCurrentValue(Variant(bad)); }), tarvonel::err::kTypeMismatch) << bad;
    EXPECT_EQ(ErrorOf([&] { hora->AddCurrentValue(Variant(bad)); }), tarvonel::err::kTypeMismatch) << bad;
  }
  // A number too large for a date fails with kOverflow, not kTypeMismatch.
  EXPECT_EQ(ErrorOf([&] { dia->AddCurrentValue(Variant(3e6)); }), tarvonel::err::kOverflow);
  dia->AddCurrentValue(Variant("31-03-2024"));
  const std::string text = Shell("pdftotext " + Quote(ExportPdf(*report, dir_ / "horas.pdf")) + " -");
  // The time parameter is printed with seconds.
  EXPECT_NE(text.find("10:30:00"), std::string::npos) << text;
  EXPECT_NE(text.find("31-03-2024"), std::string::npos) << text;
}

TEST_F(SmallReport, AStoredPrinterNotInstalledPrintsOnTheDefaultOrTheOneChosen) {
  struct ChoosingDialogs : PrintDialogs {
    // Accepts the print dialog, so PrintOut(true) goes on to print.
    bool ShowPrint(PrintChoice& choice, int32_t, std::optional<int64_t>) override {
      proposed = choice.printer.deviceName;
      return true;
    }
    bool ShowPrinterSetup(PrinterSetupChoice& choice, std::optional<int64_t>) override {
      proposed = choice.printer.deviceName;
      // Cancels printer setup, so the report keeps its printer.
      return false;
    }
    std::string proposed;
  } dialogs;
  rt_.services->dialogs = &dialogs;
  auto report = Open();
  report->ParameterFields()->Item(1)->AddCurrentValue(Variant("10:30"));
  report->ParameterFields()->Item(2)->AddCurrentValue(Variant("31-03-2024"));

  // The stored printer is not installed here, so the dialog must propose the virtual printer.
  report->PrinterSetup(std::nullopt);
  EXPECT_EQ(dialogs.proposed, kVirtualPrinterName);
  dialogs.proposed.clear();
  report->PrintOut(true);
  EXPECT_EQ(dialogs.proposed, kVirtualPrinterName);
  report->PrintOut(false);
  // Both PrintOut calls produced a file, the one after the dialog and the one without.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "pdf"), {}), 2);
  rt_.services->dialogs = nullptr;

  // A printer selected by name is no stored one: it must be there.
  report->SelectPrinter("winspool", "Nao Existe", "");
  // Unlike a stored printer, a device chosen by name that does not exist fails the print instead
  // of falling back.
  EXPECT_EQ(ErrorOf([&] { report->PrintOut(false); }), tarvonel::err::kInvalidPropertyValue);
}

TEST_F(SmallReport, PdfExportRefusesAReadOnlyTargetKeepsTheModeAndWritesThroughLinks) {
  auto report = Open();
  report->ParameterFields()->Item(1)->AddCurrentValue(Variant("10:30"));
  report->ParameterFields()->Item(2)->AddCurrentValue(Variant("31-03-2024"));

  const std::string readOnly = dir_ / "so_leitura.pdf";
  std::ofstream(readOnly) << "anterior";
  ::chmod(readOnly.c_str(), 0444);
  try {
    ExportPdf(*report, readOnly);
    ADD_FAILURE() << "replaced a read-only file";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kPathFileAccess);
    EXPECT_EQ(e.Description(), "Não foi possível escrever " + readOnly + ": o ficheiro é só de leitura");
  }
  EXPECT_EQ(TempFolder::Read(readOnly), "anterior");

  const std::string privado = dir_ / "privado.pdf";
  std::ofstream(privado) << "anterior";
  ::chmod(privado.c_str(), 0600);
  // A writable file with mode 0600 is replaced, and the new file keeps 0600.
  ExportPdf(*report, privado);
  struct stat st {};
  ::stat(privado.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TempFolder::Read(privado).substr(0, 5), "%PDF-");

  // Relative link target, so the link resolves inside the temporary folder.
  std::filesystem::create_symlink("privado.pdf", dir_ / "ligacao.pdf");
  // Resets the target's content, so the check below shows the export wrote through the link.
  std::ofstream(privado) << "anterior";
  ExportPdf(*report, dir_ / "ligacao.pdf");
  // The link itself stays a link and was not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "ligacao.pdf"));
  EXPECT_EQ(TempFolder::Read(privado).substr(0, 5), "%PDF-");
}

TEST_F(SmallReport, AFailedMailSendLeavesTheEarlierFileOfTheAttachmentsName) {
  struct FailingMail : Mail {
    void Send(const MailMessage& m) override {
      sent = m;
      attachment = m.attachments.empty() ? std::string() : TempFolder::Read(m.attachments[0]);
      // Raises an error with its own number after recording the message, so the runtime's path
      // when a send fails can be checked.
      if (fail) Raise(20503, "o servidor recusou a mensagem", "Correio");
    }
    bool fail = true;
    MailMessage sent;
    std::string attachment;
  } mail;
  rt_.services->mail = &mail;
  auto report = Open();
  report->ParameterFields()->Item(1)->AddCurrentValue(Variant("10:30"));
  report->ParameterFields()->Item(2)->AddCurrentValue(Variant("31-03-2024"));
  // The name holds an accented letter and a space, which the attachment's file name must keep.
  const std::string earlier = dir_ / "Relatório de horas.pdf";
  std::ofstream(earlier) << "o relatório de ontem";
  auto options = report->ExportOptions();
  options->FormatType(crexport::kFormatPdf);
  options->DestinationType(crexport::kDestinationMail);
  // With mail as the destination, the disk file name gives the attachment its name, and the file
  // is written only after a send succeeds.
  options->DiskFileName(earlier);
  options->MailToList("cliente@example.com");

  // The mail service's own error number reaches the caller unchanged.
  EXPECT_EQ(ErrorOf([&] { report->Export(false); }), 20503);
  EXPECT_EQ(TempFolder::Read(earlier), "o relatório de ontem");
  ASSERT_EQ(mail.sent.attachments.size(), 1u);
  // The attachment carries the file's name and the new report.
  EXPECT_TRUE(mail.sent.attachments[0].ends_with("/Relatório de horas.pdf"));
  // The attachment is a private copy with the same file name, in another place.
  EXPECT_NE(mail.sent.attachments[0], earlier);
  EXPECT_EQ(mail.attachment.substr(0, 5), "%PDF-");
  // The copy is gone once the failed send returns.
  EXPECT_FALSE(std::filesystem::exists(mail.sent.attachments[0])) << "the private copy is removed";

  // Sent: the file is then the report that went.
  mail.fail = false;
  report->Export(false);
  // After a successful send, the earlier file holds the exact bytes that were attached.
  EXPECT_EQ(TempFolder::Read(earlier), mail.attachment);

  // A file that may not be written stops the send before it starts.
  ::chmod(earlier.c_str(), 0444);
  // Cleared, so empty attachments below prove Send was never called.
  mail.sent = {};
  EXPECT_EQ(ErrorOf([&] { report->Export(false); }), tarvonel::err::kPathFileAccess);
  EXPECT_TRUE(mail.sent.attachments.empty());
  rt_.services->mail = nullptr;
}

}  // namespace
}  // namespace tarvonel::engine
