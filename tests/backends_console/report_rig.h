// A real report of the report runtime for the console's viewer and print
// dialog: a two-page template without tables in a temporary folder, the
// runtime with its virtual PDF printer writing there, and the console's
// print dialogs in its services.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "backends/console/dialogs.h"
#include "engine/runtime/runtime.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "platform/report_runtime.h"
#include "support/temp_folder.h"

namespace tarvonel::console::testing {

inline constexpr char kTwoPages[] = R"(tarvonel-template 1
title "Vendas do Mês"
page {
  paper-size 9
  orientation portrait
}
area report-header {
  section Primeira {
    height 600
    new-page-after
    text 0 0 6000 300 "Primeira página"
  }
  section Segunda {
    height 600
    text 0 0 6000 300 "Segunda página"
  }
}
)";

using tarvonel::testing::TempFolder;

// Standard output of a shell command (the poppler tools).
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The page count pdfinfo reads in a PDF file; -1 when it cannot.
inline int PdfPages(const std::string& path) {
  const std::string info = Shell("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Files in `folder` ending in `ending`.
inline std::vector<std::string> FilesIn(const std::string& folder, const std::string& ending) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string p = e.path().string();
    if (p.size() >= ending.size() && p.compare(p.size() - ending.size(), ending.size(), ending) == 0)
      out.push_back(p);
  }
  return out;
}

struct ReportRig {
  explicit ReportRig(Console& console)
      : regional(Regional::Portuguese()), clock(MakeDate(2024, 5, 17, 10, 30, 0)) {
    std::filesystem::create_directories(folder / "impressora");
    printers = std::make_shared<engine::SystemPrinters>(folder / "impressora", /*useCups=*/false);
    dialogs = std::make_unique<ConsolePrintDialogs>(console, *printers);
    services = std::make_shared<engine::RuntimeServices>();
    services->connector = engine::MakeDataConnector(nullptr, folder.Path());
    services->printers = printers;
    services->regional = &regional;
    services->clock = &clock;
    services->dialogs = dialogs.get();
    engine::RegisterReportRuntime(registry, services);
  }
  std::shared_ptr<CrReport> Open(const std::string& templateText = kTwoPages) {
    const std::string path = folder / "vendas.rpt";
    std::ofstream(path) << templateText;
    auto app = std::dynamic_pointer_cast<CrApplication>(registry.CreateObject(kCrystalApplication10));
    return app->OpenReport(path);
  }
  std::vector<std::string> Printed() { return FilesIn(folder / "impressora", ".pdf"); }

  TempFolder folder;
  Regional regional;
  FixedClock clock;
  std::shared_ptr<engine::SystemPrinters> printers;
  std::unique_ptr<ConsolePrintDialogs> dialogs;
  std::shared_ptr<engine::RuntimeServices> services;
  ClassRegistry registry;
};

}  // namespace tarvonel::console::testing
