// Excel export through the spreadsheet component, read back with openpyxl
// (.xlsx) and xlrd (.xls).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backends/spreadsheet/application.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

// Each test gets a fresh temporary folder holding demo.db and a runtime whose services create
// objects through a registry with the spreadsheet component added, so exports can reach the Excel
// writer.
class ExcelExport : public ::testing::Test {
 protected:
  // The order matters: the database file must exist before any logon points at it, and the factory
  // must be set before a report asks for the spreadsheet component.
  void SetUp() override {
    MakeDemoDatabase(dir_ / "demo.db");
    spreadsheet::RegisterSpreadsheet(rt_.registry);
    rt_.services->factory = &rt_.registry;
  }

  // Opens the demo sales report and logs every table on to demo.db, or to a file that does not
  // exist when logOn is false, so that the export fails. Table indices run from 1 to Count().
  // Parameters 1 and 2 bound the dates to 2024, parameter 3 takes every customer, and parameter 5
  // is false.
  void Export(const std::string& file, int16_t format, bool logOn = true) {
    auto report = rt_.Open(Demo() + "/Vendas.rpt");
    auto tables = report->Database()->Tables();
    for (int i = 1; i <= tables->Count(); ++i)
      tables->Item(i)->SetLogOnInfo(logOn ? dir_ / "demo.db" : dir_ / "nao_existe.db", "DEMO", "sa", "");
    auto p = report->ParameterFields();
    p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
    p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
    GiveEveryCustomer(*p->Item(3));
    p->Item(5)->AddCurrentValue(false);
    auto o = report->ExportOptions();
    o->FormatType(format);
    o->DestinationType(crexport::kDestinationDisk);
    o->DiskFileName(file);
    report->Export(false);
  }

  // The sheet's rows as "a|b|c" lines.
  std::string Read(const std::string& file) {
    // Picks the reader by extension: openpyxl for .xlsx, where empty cells (None) print as
    // nothing, and xlrd for anything else. Both join each row's values with "|".
    const std::string script = file.ends_with(".xlsx")
        ? "import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
          "for r in ws.iter_rows(values_only=True): print('|'.join('' if v is None else str(v) for v in r))\n"
        : "import xlrd,sys\nws=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
          "for i in range(ws.nrows): print('|'.join(str(v) for v in ws.row_values(i)))\n";
    // The script goes into the test's own folder so that parallel tests do not share it.
    std::ofstream(dir_ / "read.py") << script;
    // Debian's interpreter, which has Debian's python3-openpyxl and python3-xlrd.
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Stderr is merged into the result, so a missing Python module or a traceback shows up in the
    // failed expectation's message rather than as an empty read.
    return Shell(std::string(python) + " " + Quote(dir_ / "read.py") + " " + Quote(file) + " 2>&1");
  }

  // dir_ is declared before rt_, so it is built first and its path is ready when rt_ takes dir_ /
  // "pdf".
  TempFolder dir_;
  RuntimeHarness rt_{dir_ / "pdf"};
};

TEST_F(ExcelExport, DetailsColumnsAndRowsAsXlsxAndXls) {
  Export(dir_ / "vendas.xlsx", crexport::kFormatExcel10);
  const std::string xlsx = Read(dir_ / "vendas.xlsx");
  EXPECT_NE(xlsx.find("Cliente|Nome|Localidade|Documento|Data|Total\n"), std::string::npos) << xlsx;
  // openpyxl reads the date cell back as a datetime, hence the midnight time, and reads the total
  // as the number 123.5.
  EXPECT_NE(xlsx.find("C0001|Álvaro Conceição Gonçalves|Braga|FA 2024/1|2024-03-01 00:00:00|123.5\n"), std::string::npos) << xlsx;
  // The report's own selection keeps document FA 2024/3 out of the details.
  EXPECT_EQ(xlsx.find("FA 2024/3"), std::string::npos) << "the selection applies";

  Export(dir_ / "vendas.xls", crexport::kFormatExcel85);
  const std::string xls = Read(dir_ / "vendas.xls");
  EXPECT_NE(xls.find("Cliente|Nome|Localidade|Documento|Data|Total\n"), std::string::npos) << xls;
  EXPECT_NE(xls.find("FA 2024/2|"), std::string::npos) << xls;
  EXPECT_NE(xls.find("|Maria João Magalhães|Lisboa|FA 2024/2|"), std::string::npos) << xls;
}

// Formula fields are columns of the table too, headed by their name or formula,
// reading columns that no other field prints.
TEST_F(ExcelExport, FormulaFieldsAreColumns) {
  // A minimal template with no selection, so all three documents come out, ordered by Documento.
  // The first formula is named "Dobro"; the second has no name, so its header is its text. Each
  // formula reads a column that no field prints. Worked through: FA 2024/1 has Total 123.5, so
  // 247; FA 2024/3 has Anulado 1, so "anulado"; the others print their Cliente in lower case.
  std::ofstream(dir_ / "formulas.rpt") << R"(tarvonel-template 1
table Vendas {
  data-source "demo.db"
}
order Vendas.Documento
area details {
  section {
    height 300
    field 0 0 2000 240 Vendas.Documento
    formula 2000 0 2000 240 Vendas.Total * 2 {
      name "Dobro"
    }
    formula 4000 0 3000 240 if Vendas.Anulado = 1 then "anulado" else Lower(Vendas.Cliente)
  }
}
)";
  auto report = rt_.Open(dir_ / "formulas.rpt");
  // The template has a single table, so Item(1) is the only one to log on.
  report->Database()->Tables()->Item(1)->SetLogOnInfo(dir_ / "demo.db", "DEMO", "sa", "");
  auto o = report->ExportOptions();
  o->FormatType(crexport::kFormatExcel10);
  o->DestinationType(crexport::kDestinationDisk);
  o->DiskFileName(dir_ / "formulas.xlsx");
  report->Export(false);
  EXPECT_EQ(Read(dir_ / "formulas.xlsx"),
            "Documento|Dobro|if Vendas.Anulado = 1 then \"anulado\" else Lower(Vendas.Cliente)\n"
            "FA 2024/1|247|c0001\nFA 2024/2|160|c0002\nFA 2024/3|20|anulado\n");
}

// The second export fails at logon. The workbook read back afterwards is byte-for-byte the first
// one's content, so a failed export must not truncate or replace the target.
TEST_F(ExcelExport, AFailedExportKeepsTheExistingWorkbook) {
  Export(dir_ / "vendas.xlsx", crexport::kFormatExcel10);
  const std::string before = Read(dir_ / "vendas.xlsx");
  EXPECT_THROW(Export(dir_ / "vendas.xlsx", crexport::kFormatExcel10, /*logOn=*/false), Error);
  EXPECT_EQ(Read(dir_ / "vendas.xlsx"), before);
}

// The first half expects a 0444 file to be refused with the Portuguese read-only message, leaving
// its content untouched. The second half exports through a relative symlink. The link must stay a
// link, and its 0600 target must keep that mode while receiving the new workbook.
TEST_F(ExcelExport, RefusesAReadOnlyWorkbookKeepsTheModeAndWritesThroughLinks) {
  const std::string readOnly = dir_ / "so_leitura.xls";
  std::ofstream(readOnly) << "anterior";
  ::chmod(readOnly.c_str(), 0444);
  try {
    Export(readOnly, crexport::kFormatExcel85);
    ADD_FAILURE() << "replaced a read-only workbook";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("o ficheiro é só de leitura"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(TempFolder::Read(readOnly), "anterior");

  std::filesystem::create_directory(dir_ / "partilha");
  const std::string privado = dir_ / "partilha/vendas.xlsx";
  std::ofstream(privado) << "anterior";
  ::chmod(privado.c_str(), 0600);
  // The link target is relative, so it resolves against dir_, where the link lives.
  std::filesystem::create_symlink("partilha/vendas.xlsx", dir_ / "vendas.xlsx");
  Export(dir_ / "vendas.xlsx", crexport::kFormatExcel10);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "vendas.xlsx"));
  struct stat st {};
  ::stat(privado.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(Read(privado).find("Cliente|Nome|Localidade|Documento|Data|Total\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvonel::engine
