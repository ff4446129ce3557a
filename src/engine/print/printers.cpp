/*
 * Lists the printers and prints a laid-out document either as a PDF file in the virtual printer's
 * folder or on a CUPS queue. Print chooses by device name. For the virtual printer it renders the
 * PDF, writes it to a temporary in the opened output folder and then links it under a name built
 * from the title, the job label, a timestamp and the counter sequence_. A CUPS queue goes through
 * PrintOnCups, which hands the rendered PDF to SubmitCupsJob from a memory file or a scratch
 * folder. Every job is appended to jobs_, and FileNameFromData with its helpers turns data into
 * file names.
 */
#include "engine/print/printers.h"
#include "core/system_reason.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "engine/print/cups_queues.h"
#include "engine/paint/render.h"
#include "core/exclusive_files.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {

namespace {
constexpr char kSource[] = "Tarvonel.Report";
// The hidden name of a job's file where it cannot be made unnamed.
constexpr char kJobTemporary[] = ".tarvonel-pdf-";

// What a byte sequence at `s[i]` is worth replacing: C0 and C1 controls,
// DEL, the Unicode line and paragraph separators, and path characters.
// Answers how many bytes to replace (0 for none).
size_t Unsafe(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // ASCII controls, DEL and the three path characters are single bytes.
  if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return 1;
  const auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
  // U+0080 to U+009F are encoded as C2 80 to C2 9F; at() answers 0 past the end, so a truncated
  // sequence is left alone.
  if (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return 2;
  // E2 80 A8 and E2 80 A9 are U+2028 and U+2029.
  if (c == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) return 3;
  return 0;
}

std::string SafeName(const std::string& title) {
  std::string out;
  for (size_t i = 0; i < title.size();) {
    const size_t n = Unsafe(title, i);
    if (n == 0) {
      out += title[i++];
    } else {
      // One "_" replaces the whole sequence, e.g. "a/b" becomes "a_b".
      out += '_';
      i += n;
    }
  }
  out = text::Trim(out);
  // A name that is empty after trimming, or would name the folder itself or its parent, falls back
  // to "Relatorio".
  return out.empty() || out == "." || out == ".." ? "Relatorio" : out;
}

std::string Digest(const std::string& s) {
  uint32_t h = 2166136261u;  // FNV-1a
  // 32-bit FNV-1a, printed as 8 hex digits so the digest is always the same length.
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return hex;
}

mode_t NewFileMode(bool shared) {
  // umask can only be read by setting it, so the old mask is put straight back; with mask 022 a
  // private folder gets 0644 and a shared one 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Nobody else reads a job's customer data in a folder others share.
  return (shared ? 0600 : 0666) & ~mask;
}
}  // namespace

std::string FileNameFromData(const std::string& text, size_t maxBytes) {
  std::string name = SafeName(text);
  if (name.size() <= maxBytes) return name;
  // The tail is "~" plus 8 hex digits, 9 bytes; with maxBytes 224 the text keeps at most 215
  // bytes.
  const std::string tail = "~" + Digest(name);
  size_t cut = maxBytes > tail.size() ? maxBytes - tail.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + tail;
}

std::string DefaultVirtualPrinterFolder() {
  if (const char* dir = std::getenv("TARVONEL_PDF_PRINTER_DIR"); dir && *dir) return dir;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/PDF";
  // Never a folder in /tmp, which another user could have made first.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string(run) + "/PDF";
  return {};
}

SystemPrinters::SystemPrinters(std::string pdfFolder, bool useCups)
    : folder_(std::move(pdfFolder)), useCups_(useCups) {}

std::vector<PrinterInfo> SystemPrinters::Installed() {
  std::vector<PrinterInfo> out;
  if (useCups_)
    for (const CupsQueue& q : CupsQueues()) out.push_back({q.name, q.model.empty() ? "CUPS" : q.model, q.uri});
  // The virtual printer comes last and its port is "PDF:" followed by the folder.
  out.push_back({kVirtualPrinterName, kVirtualPrinterDriver, "PDF:" + folder_});
  return out;
}

PrinterInfo SystemPrinters::Default() {
  if (useCups_)
    for (const CupsQueue& q : CupsQueues())
      if (q.isDefault) return {q.name, q.model.empty() ? "CUPS" : q.model, q.uri};
  return {kVirtualPrinterName, kVirtualPrinterDriver, "PDF:" + folder_};
}

std::string SystemPrinters::Print(const PrinterInfo& printer, const Document& doc, int copies,
                                  bool collate) {
  if (text::EqualsIgnoreCase(printer.deviceName, kVirtualPrinterName)) {
    // Fails before any rendering when no folder could be chosen.
    if (folder_.empty())
      Raise(tarvonel::err::kPathNotFound,
            std::string("A impressora ") + kVirtualPrinterName +
                " não tem pasta: defina HOME, XDG_RUNTIME_DIR ou TARVONEL_PDF_PRINTER_DIR",
            kSource);
    system::OutputFolder folder;
    try {
      folder = system::OpenOutputFolder(folder_);
    } catch (const system::ReplaceError& e) {
      Raise(tarvonel::err::kPathFileAccess, "Não foi possível usar a pasta " + folder_ + ": " + e.what(), kSource);
    }
    const std::string pdf = RenderPdf(doc, copies, collate);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // With a limit of 255, or any limit of 64 or less, room is 255 minus 31 (1 + the 15-character
    // stamp + 1 + 10 + 4), which is 224.
    const long nameMax = ::fpathconf(folder.fd.get(), _PC_NAME_MAX);
    // Room for "-<date>-<time>-<n>.pdf" with a number of up to ten digits.
    const size_t room = static_cast<size_t>(nameMax > 64 ? nameMax : 255) - (1 + std::strlen(stamp) + 1 + 10 + 4);
    const std::string head =
        FileNameFromData(SafeName(doc.title) + (jobLabel_.empty() ? "" : "-" + SafeName(jobLabel_)), room);
    std::string name;
    try {
      // The file gets its name only once complete, and only a name nobody has.
      system::Temporary temp(folder.fd.get(), kJobTemporary, NewFileMode(folder.shared));
      // Stale temporaries are cleared only when the file could not be made unnamed, since only
      // then do hidden names pile up.
      if (temp.Named()) system::RemoveStaleTemporaries(folder.fd.get(), kJobTemporary);
      temp.Write(pdf);
      temp.Sync();
      // A name that is already taken makes LinkAs fail and the next sequence_ number is tried;
      // after 100000 attempts the job fails with EEXIST.
      for (int tries = 0;; ++tries) {
        if (tries == 100000) throw system::ReplaceError(SystemReason(EEXIST));
        name = head + "-" + stamp + "-" + std::to_string(++sequence_) + ".pdf";
        if (temp.LinkAs(name)) break;
      }
      ::fsync(folder.fd.get());
    } catch (const system::ReplaceError& e) {
      Raise(tarvonel::err::kPathFileAccess, "Não foi possível escrever em " + folder_ + ": " + e.what(), kSource);
    }
    // Joins the folder and the name without doubling a trailing "/".
    const std::string path = (folder_.back() == '/' ? folder_ : folder_ + "/") + name;
    // File jobs record CUPS job 0.
    jobs_.push_back({printer.deviceName, path, 0});
    return path;
  }
  const int job = PrintOnCups(doc, printer.deviceName, copies, collate);
  jobs_.push_back({printer.deviceName, {}, job});
  return {};
}

int PrintOnCups(const Document& doc, const std::string& queue, int copies, bool collate) {
  // The job goes to CUPS as the same PDF the export writes (fonts embedded),
  // with the page size, copies and collation as job options.
  bool known = false;
  // An unknown queue name is refused before anything is rendered.
  for (const CupsQueue& q : CupsQueues()) known = known || q.name == queue;
  if (!known) Raise(tarvonel::err::kInvalidPropertyValue, "A impressora \"" + queue + "\" não existe", kSource);

  // CUPS reads the job from a file: one in memory, so no copy of the
  // customers' data is left on a disk, even by a killed process.
  const std::string pdf = RenderPdf(doc);
  std::string file;
  system::UniqueFd memory(::memfd_create("tarvonel-print", MFD_CLOEXEC));
  std::unique_ptr<system::ScratchFolder> scratch;
  try {
    // The memory file is used only when it can be reached through /proc, because CUPS is given a
    // path.
    if (memory.get() >= 0 && ::access(("/proc/self/fd/" + std::to_string(memory.get())).c_str(), R_OK) == 0) {
      size_t done = 0;
      while (done < pdf.size()) {
        const ssize_t n = ::write(memory.get(), pdf.data() + done, pdf.size() - done);
        // Interrupted writes are retried; a write of 0 bytes counts as EIO so the loop always
        // ends.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw system::ReplaceError(SystemReason(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
      }
      file = "/proc/self/fd/" + std::to_string(memory.get());
    } else {
      std::error_code ec;
      const auto temp = std::filesystem::temp_directory_path(ec);
      scratch = std::make_unique<system::ScratchFolder>(ec ? std::string("/tmp") : temp.string(), "tarvonel-print-");
      file = scratch->Path() + "/job.pdf";
      system::ReplaceFile(file, pdf);
    }
  } catch (const system::ReplaceError& e) {
    Raise(tarvonel::err::kPathFileAccess, std::string("Não foi possível preparar o trabalho de impressão: ") + e.what(),
          kSource);
  }

  // Each side is divided by 20 and rounded, e.g. 11906 x 16838 gives "Custom.595x842".
  const std::string media = "Custom." + std::to_string(static_cast<int>(std::lround(doc.size.width / 20.0))) + "x" +
                            std::to_string(static_cast<int>(std::lround(doc.size.height / 20.0)));
  const std::vector<std::pair<std::string, std::string>> options = {
      {"copies", std::to_string(std::max(1, copies))},
      {"Collate", collate ? "True" : "False"},
      {"multiple-document-handling",
       collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies"},
      {"media", media}};
  // Jobs with an empty title are named "Tarvonel".
  const std::string title = doc.title.empty() ? "Tarvonel" : doc.title;
  std::string reason;
  const int job = SubmitCupsJob(queue, file, title, options, reason);
  if (job == 0)
    Raise(tarvonel::err::kPathFileAccess, "A impressora \"" + queue + "\" recusou o trabalho: " + reason, kSource);
  return job;
}

}  // namespace tarvonel::engine
