// A long-running desktop exports and prints one report after another: the
// report runtime's outputs (PDF, .xls, .xlsx, the built-in PDF printer),
// each 200 times in one process, leave no file descriptor open.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>

#include "backends/spreadsheet/application.h"
#include "engine/report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

class RepeatedOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDemoDatabase(dir_ / "demo.db");
    spreadsheet::RegisterSpreadsheet(rt_.registry);
    rt_.services->factory = &rt_.registry;
  }

  // The listing opened, logged on and given its parameters, as a job does.
  std::shared_ptr<CrReport> Open() {
    auto report = rt_.Open(Demo() + "/Vendas.rpt");
    auto tables = report->Database()->Tables();
    for (int i = 1; i <= tables->Count(); ++i) tables->Item(i)->SetLogOnInfo(dir_ / "demo.db", "DEMO", "sa", "");
    auto details = report->Areas()->Item(3)->Sections()->Item(1)->ReportObjects();
    details->Item(details->Count())->OpenSubreport()->Database()->Tables()->Item(1)->SetLogOnInfo(
        dir_ / "demo.db", "DEMO", "sa", "");
    auto p = report->ParameterFields();
    p->Item(1)->AddCurrentValue(MakeDate(2024, 1, 1));
    p->Item(2)->AddCurrentValue(MakeDate(2024, 12, 31));
    GiveEveryCustomer(*p->Item(3));
    p->Item(5)->AddCurrentValue(false);
    return report;
  }

  static void ExportTo(CrReport& report, int16_t format, const std::string& file) {
    auto o = report.ExportOptions();
    o->FormatType(format);
    o->DestinationType(crexport::kDestinationDisk);
    o->DiskFileName(file);
    report.Export(false);
  }

  TempFolder dir_;
  RuntimeHarness rt_{dir_ / "pdf"};
};

TEST_F(RepeatedOutputs, TwoHundredOfEachLeaveNoDescriptorOpen) {
  const std::pair<const char*, std::function<void(CrReport&)>> outputs[] = {
      {"pdf", [&](CrReport& r) { ExportTo(r, crexport::kFormatPdf, dir_ / "vendas.pdf"); }},
      {"xls", [&](CrReport& r) { ExportTo(r, crexport::kFormatExcel85, dir_ / "vendas.xls"); }},
      {"xlsx", [&](CrReport& r) { ExportTo(r, crexport::kFormatExcel10, dir_ / "vendas.xlsx"); }},
      {"built-in PDF printer", [](CrReport& r) { r.PrintOut(false); }},
  };
  for (const auto& [name, output] : outputs) {
    SCOPED_TRACE(name);
    output(*Open());  // what the first use loads and keeps (fonts, modules)
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 200; ++i) output(*Open());
    EXPECT_EQ(OpenDescriptors(), before);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "pdf"), {}), 201) << "one PDF per job";
}

}  // namespace
}  // namespace tarvonel::engine
