// Printing through CUPS to a PDF queue (cups-pdf) that the test setup adds.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The fixture's cups-pdf queue; the test looks for it among the installed printers and skips when
// it is absent.
constexpr char kQueue[] = "TarvonelTestPDF";

// cups-pdf writes into ~/PDF of the job's owner.
std::string CupsPdfFolder() {
  // Uses the real user's home folder, falling back to "/root" when the account has no passwd
  // entry.
  const passwd* pw = ::getpwuid(::getuid());
  return std::string(pw ? pw->pw_dir : "/root") + "/PDF";
}

// The error_code overload turns a missing folder into an empty set instead of an exception. Only
// the lowercase ".pdf" extension counts.
std::set<std::string> PdfsIn(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".pdf") out.insert(e.path().string());
  return out;
}

TEST(CupsPrinting, LabelPrintedOnACupsPdfQueue) {
  TempFolder dir;
  MakeDemoDatabase(dir / "demo.db");
  RuntimeHarness rt(dir / "virtual", /*useCups=*/true);
  PrinterInfo queue;
  const auto installed = rt.services->printers->Installed();
  for (const PrinterInfo& p : installed)
    if (p.deviceName == kQueue) queue = p;
  if (queue.deviceName.empty()) GTEST_SKIP() << "no CUPS queue " << kQueue << " (CUPS fixture not run)";
  EXPECT_EQ(installed.back().deviceName, kVirtualPrinterName) << "the virtual printer is always listed";

  auto report = rt.Open(Demo() + "/Crpt_Etiq.rpt");
  report->Database()->Tables()->Item(1)->SetLogOnInfo(dir / "demo.db", "DEMO", "sa", "");
  report->ParameterFields()->Item(1)->AddCurrentValue(std::string("C0002"));
  report->SelectPrinter(queue.driverName, queue.deviceName, queue.port);
  // PDFs already there are remembered so that an earlier job's file is never taken for this one.
  const std::set<std::string> before = PdfsIn(CupsPdfFolder());
  report->PrintOut(false);

  // cups-pdf rewrites the job through Ghostscript, which leaves the text
  // unreadable to pdftotext: the job is known by its title, page count and
  // label-sized page.
  std::string printed;
  // Polls at most 600 times, 100 ms apart (about a minute), until a new PDF's pdfinfo shows the
  // report's title.
  for (int i = 0; i < 600 && printed.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string& f : PdfsIn(CupsPdfFolder()))
      if (!before.count(f) && Shell("pdfinfo " + Quote(f) + " 2>/dev/null").find("Etiqueta de Cliente") != std::string::npos)
        printed = f;
  }
  ASSERT_FALSE(printed.empty()) << "no PDF from the queue in " << CupsPdfFolder();
  const std::string info = Shell("pdfinfo " + Quote(printed) + " 2>/dev/null");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts"))) << info;
  // 283.45 by 141.75 points is 100 by 50 mm (1 pt = 1/72 inch), with 2.5 pt allowed either way.
  EXPECT_NEAR(std::stod(m[1]), 283.45, 2.5);
  EXPECT_NEAR(std::stod(m[2]), 141.75, 2.5);
  // The virtual printer's output folder must not even be created.
  EXPECT_FALSE(fs::exists(dir / "virtual")) << "not sent to the virtual printer";
  fs::remove(printed);
}

TEST(CupsPrinting, AnUnknownQueueIsAnError) {
  TempFolder dir;
  MakeDemoDatabase(dir / "demo.db");
  RuntimeHarness rt(dir / "virtual", true);
  auto report = rt.Open(Demo() + "/Crpt_Etiq.rpt");
  report->Database()->Tables()->Item(1)->SetLogOnInfo(dir / "demo.db", "DEMO", "sa", "");
  report->ParameterFields()->Item(1)->AddCurrentValue(std::string("C0002"));
  // SelectPrinter is expected to accept the unknown queue, so the failure must come from PrintOut.
  report->SelectPrinter("CUPS", "Nao Existe", "");
  EXPECT_THROW(report->PrintOut(false), Error);
}

}  // namespace
}  // namespace tarvonel::engine
