// The report runtime's objects behind the platform's report-runtime
// interface: the application that opens templates, and the report with its
// database, tables, parameters, areas, page setup, printing and export.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/data/data_source.h"
#include "engine/layout/layout.h"
#include "engine/print/print_dialogs.h"
#include "engine/print/printers.h"
#include "platform/report_runtime.h"

namespace tarvonel {
class ClassFactory;
class ClassRegistry;
class Clock;
class Mail;
class Regional;
}  // namespace tarvonel

namespace tarvonel::engine {

// How a run goes, for a caller that shows it: the rows read, then the pages
// (or, on a label sheet, the labels) laid out so far, and the document's
// pages when it is complete.
enum class RunStage { Rows, Pages, Labels, Done };
using RunProgress = std::function<void(RunStage stage, size_t count)>;

// What the runtime works with. Only `connector`, `printers`, `regional` and
// `clock` are required; without `dialogs` printing goes ahead with the
// proposed choice, without `mail` a mail export fails, without `factory`
// (which makes "Excel.Application") an Excel export fails.
struct RuntimeServices {
  std::shared_ptr<DataConnector> connector;
  std::shared_ptr<SystemPrinters> printers;
  const Regional* regional = nullptr;
  Clock* clock = nullptr;
  PrintDialogs* dialogs = nullptr;
  Mail* mail = nullptr;
  ClassFactory* factory = nullptr;
  std::shared_ptr<FontMetrics> metrics;  // ShapedFontMetrics when empty
  RunProgress progress;                  // optional
  // Label sheets draw every label's edge, whatever the template says: a
  // test print on plain paper laid over the stock.
  bool outlineLabels = false;
};

// A new application object; `generation` is the class name it was made by.
std::shared_ptr<CrApplication> MakeApplication(std::shared_ptr<RuntimeServices> services,
                                               std::string generation);

// Registers the runtime under both generations' class names.
void RegisterReportRuntime(ClassRegistry& registry, std::shared_ptr<RuntimeServices> services);

// A report of a template held in memory (the designer's preview), as
// OpenReport gives one of a file. Error 13 for another runtime's application.
std::shared_ptr<CrReport> OpenTemplate(CrApplication& application, std::shared_ptr<const Template> t);

// The laid-out report as the next output would print it (for previews and
// tests): parameters, data and layout, no output. `progress` hears how the
// layout goes (see LayoutProgress).
Document LayOut(CrReport& report, const LayoutProgress& progress = {});

namespace err {
inline constexpr int32_t kExportFailed = 20503;
// The query returned no row and the template refuses to print nothing.
inline constexpr int32_t kNothingToPrint = 20504;
}

}  // namespace tarvonel::engine
