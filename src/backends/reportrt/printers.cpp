#include "backends/reportrt/printers.h"
#include "core/system_reason.h"

#include <cups/cups.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "backends/reportrt/render.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::reportrt {

namespace {
constexpr char kSource[] = "Tarvonel.Report";

std::string SafeName(const std::string& title) {
  std::string out;
  for (char c : title) out += (c == '/' || c == '\0' || c == '\\' || c == ':') ? '_' : c;
  out = text::Trim(out);
  return out.empty() || out == "." || out == ".." ? "Relatorio" : out;
}
}  // namespace

std::string DefaultVirtualPrinterFolder() {
  if (const char* dir = std::getenv("TARVONEL_PDF_PRINTER_DIR"); dir && *dir) return dir;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/PDF";
}

SystemPrinters::SystemPrinters(std::string pdfFolder, bool useCups)
    : folder_(std::move(pdfFolder)), useCups_(useCups) {}

std::vector<PrinterInfo> SystemPrinters::Installed() {
  std::vector<PrinterInfo> out;
  if (useCups_) {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
      if (dests[i].instance) continue;
      const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
      const char* uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
      out.push_back({dests[i].name, model && *model ? model : "CUPS", uri ? uri : ""});
    }
    cupsFreeDests(n, dests);
  }
  out.push_back({kVirtualPrinterName, kVirtualPrinterDriver, "PDF:" + folder_});
  return out;
}

PrinterInfo SystemPrinters::Default() {
  if (useCups_) {
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    for (int i = 0; i < n; ++i)
      if (dests[i].is_default && !dests[i].instance) name = dests[i].name;
    cupsFreeDests(n, dests);
    if (!name.empty())
      for (const PrinterInfo& p : Installed())
        if (p.deviceName == name) return p;
  }
  return {kVirtualPrinterName, kVirtualPrinterDriver, "PDF:" + folder_};
}

std::string SystemPrinters::Print(const PrinterInfo& printer, const Document& doc, int copies,
                                  bool collate) {
  if (text::EqualsIgnoreCase(printer.deviceName, kVirtualPrinterName)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) Raise(tarvonel::err::kPathNotFound, "Não foi possível criar a pasta " + folder_ + ": " + SystemReason(ec.value()), kSource);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string path;
    do {
      path = folder_ + "/" + SafeName(doc.title) + (jobLabel_.empty() ? "" : "-" + SafeName(jobLabel_)) + "-" +
             stamp + "-" + std::to_string(++sequence_) + ".pdf";
    } while (std::filesystem::exists(path, ec));
    WriteFileAtomically(path, RenderPdf(doc, copies, collate));
    jobs_.push_back({printer.deviceName, path, 0});
    return path;
  }
  const int job = PrintOnCups(doc, printer.deviceName, copies, collate);
  jobs_.push_back({printer.deviceName, {}, job});
  return {};
}

}  // namespace tarvonel::reportrt
