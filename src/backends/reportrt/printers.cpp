/*
 * Gives the report printers: zero or more CUPS queues, always followed by one virtual printer that
 * writes PDF files into a folder. Print sends a document either to that folder or to a CUPS queue,
 * and records every job in jobs_. The file name uses the current jobLabel_ when one is set. For
 * CUPS, PrintOnCups renders the PDF to a temporary file and submits it with job options. Failures
 * raise errors under the source "Tarvonel.Report".
 */
#include "backends/reportrt/printers.h"
#include "core/system_reason.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "backends/reportrt/cups_queues.h"
#include "backends/reportrt/render.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::reportrt {

namespace {
constexpr char kSource[] = "Tarvonel.Report";

// Turns a title into a file name component. Path separators, ':' and NUL become '_', and the
// result is trimmed. For example "a/b:c" becomes "a_b_c". An empty result, "." or ".." falls back
// to "Relatorio", so the name can never point at a directory.
std::string SafeName(const std::string& title) {
  std::string out;
  for (char c : title) out += (c == '/' || c == '\0' || c == '\\' || c == ':') ? '_' : c;
  out = text::Trim(out);
  return out.empty() || out == "." || out == ".." ? "Relatorio" : out;
}
}  // namespace

// Uses TARVONEL_PDF_PRINTER_DIR when it is set and not empty. Otherwise it uses $HOME/PDF, or
// /tmp/PDF when HOME is unset or empty.
std::string DefaultVirtualPrinterFolder() {
  if (const char* dir = std::getenv("TARVONEL_PDF_PRINTER_DIR"); dir && *dir) return dir;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/PDF";
}

SystemPrinters::SystemPrinters(std::string pdfFolder, bool useCups)
    : folder_(std::move(pdfFolder)), useCups_(useCups) {}

// Lists the CUPS queues first, only when useCups_ is set, and the virtual printer last. A queue
// with no model reports the driver "CUPS".
std::vector<PrinterInfo> SystemPrinters::Installed() {
  std::vector<PrinterInfo> out;
  if (useCups_)
    for (const CupsQueue& q : CupsQueues()) out.push_back({q.name, q.model.empty() ? "CUPS" : q.model, q.uri});
  out.push_back({kVirtualPrinterName, kVirtualPrinterDriver, "PDF:" + folder_});
  return out;
}

// Answers the first queue CUPS marks as default. With no such queue, or with CUPS turned off, it
// answers the virtual printer.
PrinterInfo SystemPrinters::Default() {
  if (useCups_)
    for (const CupsQueue& q : CupsQueues())
      if (q.isDefault) return {q.name, q.model.empty() ? "CUPS" : q.model, q.uri};
  return {kVirtualPrinterName, kVirtualPrinterDriver, "PDF:" + folder_};
}

std::string SystemPrinters::Print(const PrinterInfo& printer, const Document& doc, int copies,
                                  bool collate) {
  // The virtual printer is matched by name, ignoring case. Any other name goes to CUPS.
  if (text::EqualsIgnoreCase(printer.deviceName, kVirtualPrinterName)) {
    std::error_code ec;
    // Creating a folder that already exists is not an error. Only a real failure sets ec.
    std::filesystem::create_directories(folder_, ec);
    if (ec) Raise(tarvonel::err::kPathNotFound, "Não foi possível criar a pasta " + folder_ + ": " + SystemReason(ec.value()), kSource);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string path;
    // ++sequence_ changes on every try, so the loop moves past any existing file with the same
    // title and second.
    do {
      path = folder_ + "/" + SafeName(doc.title) + (jobLabel_.empty() ? "" : "-" + SafeName(jobLabel_)) + "-" +
             stamp + "-" + std::to_string(++sequence_) + ".pdf";
    } while (std::filesystem::exists(path, ec));
    // Copies and collation are baked into the PDF itself. The answer is the written path, while a
    // CUPS job answers an empty string.
    WriteFileAtomically(path, RenderPdf(doc, copies, collate));
    jobs_.push_back({printer.deviceName, path, 0});
    return path;
  }
  const int job = PrintOnCups(doc, printer.deviceName, copies, collate);
  jobs_.push_back({printer.deviceName, {}, job});
  return {};
}

// Raises before rendering anything when the queue is not among the current CUPS queues.
int PrintOnCups(const Document& doc, const std::string& queue, int copies, bool collate) {
  // The job goes to CUPS as the same PDF the export writes (fonts embedded),
  // with the page size, copies and collation as job options.
  bool known = false;
  for (const CupsQueue& q : CupsQueues()) known = known || q.name == queue;
  if (!known) Raise(tarvonel::err::kInvalidPropertyValue, "A impressora \"" + queue + "\" não existe", kSource);

  // mkstemp replaces the XXXXXX with a unique suffix and creates the file. Its descriptor is
  // closed at once because only the name is needed.
  char tmp[] = "/tmp/tarvonel-print-XXXXXX";
  const int fd = ::mkstemp(tmp);
  if (fd < 0) Raise(tarvonel::err::kPathFileAccess, "Não foi possível preparar o trabalho de impressão", kSource);
  ::close(fd);
  // The destructor deletes the temporary file on every exit, including when a later Raise throws.
  struct Remove {
    const char* path;
    ~Remove() { ::unlink(path); }
  } remove{tmp};
  // A single copy is rendered here, because CUPS makes the copies from the options below.
  WriteFileAtomically(tmp, RenderPdf(doc));

  // Twips divided by 20 give points. For example 11906 x 16838 twips becomes "Custom.595x842".
  const std::string media = "Custom." + std::to_string(static_cast<int>(std::lround(doc.size.width / 20.0))) + "x" +
                            std::to_string(static_cast<int>(std::lround(doc.size.height / 20.0)));
  const std::vector<std::pair<std::string, std::string>> options = {
      {"copies", std::to_string(std::max(1, copies))},
      {"Collate", collate ? "True" : "False"},
      {"multiple-document-handling",
       collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies"},
      {"media", media}};
  const std::string title = doc.title.empty() ? "Tarvonel" : doc.title;
  std::string reason;
  // A job number of 0 means the submission failed, and reason then holds why.
  const int job = SubmitCupsJob(queue, tmp, title, options, reason);
  if (job == 0)
    Raise(tarvonel::err::kPathFileAccess, "A impressora \"" + queue + "\" recusou o trabalho: " + reason, kSource);
  return job;
}

}  // namespace tarvonel::reportrt
