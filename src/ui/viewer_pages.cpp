/*
 * Builds the page source the viewers show, which lays a report out once and renders each page to
 * PNG only when asked, and exports a report to a file by overriding its export settings for that
 * one export.
 */
#include "ui/viewer_pages.h"

#include <memory>

#include "core/error.h"
#include "engine/paint/render.h"
#include "engine/runtime/runtime.h"

namespace tarvonel::ui {

PageRenderer RuntimeRenderer(int dpi) {
  return [dpi](CrReport& report) {
    // Shared so the page closure keeps the laid-out document alive after the renderer returns;
    // each page call renders from this one layout.
    auto doc = std::make_shared<const engine::Document>(engine::LayOut(report));
    return PageImages{doc->pages.size(), [doc, dpi](size_t page) { return engine::RenderPng(*doc, page, dpi); }};
  };
}

void ExportToDisk(CrReport& report, int16_t format, const std::string& path, const char* source) {
  auto options = report.ExportOptions();
  // Missing export options raise an error before any setting is changed.
  if (options == nullptr) Raise(err::kObjectNotSet, source);
  const int16_t oldFormat = options->FormatType();
  const int16_t oldDestination = options->DestinationType();
  const std::string oldFile = options->DiskFileName();
  struct Restore {
    std::shared_ptr<CrExportOptions> o;
    int16_t format, destination;
    std::string file;
    // Runs on a normal return and when Export throws alike; its own failures are swallowed so that
    // it never throws while an exception is unwinding.
    ~Restore() {
      try {
        o->FormatType(format);
        o->DestinationType(destination);
        o->DiskFileName(file);
      } catch (...) {
        // The export's own outcome is what the user needs to hear about.
      }
    }
  } restore{options, oldFormat, oldDestination, oldFile};
  options->FormatType(format);
  options->DestinationType(crexport::kDestinationDisk);
  options->DiskFileName(path);
  report.Export(false);
}

}  // namespace tarvonel::ui
