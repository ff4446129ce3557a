// The installed printers: the CUPS queues plus a built-in virtual PDF
// printer, always present, that writes each job as a PDF file into a folder.
#pragma once

#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "platform/printers.h"

namespace tarvonel::engine {

inline constexpr char kVirtualPrinterName[] = "Tarvonel PDF";
inline constexpr char kVirtualPrinterDriver[] = "Tarvonel PDF";

// The virtual printer's folder: $TARVONEL_PDF_PRINTER_DIR, else ~/PDF, else
// $XDG_RUNTIME_DIR/PDF; empty when none is set (the printer then refuses).
std::string DefaultVirtualPrinterFolder();

// A file name made from data (a title, a customer code): control characters
// and line separators, which would split a printed path, and the path
// characters become "_"; a name longer than `maxBytes` is cut at a character
// boundary and ends in a digest of the whole, so two long names stay apart.
std::string FileNameFromData(const std::string& text, size_t maxBytes);

// One job handed to a printer: the virtual printer's file, or the CUPS
// job number.
struct PrintedJob {
  std::string printer;
  std::string file;
  int cupsJob = 0;
};

class SystemPrinters : public Printers {
 public:
  // `pdfFolder`: where the virtual printer writes; created when missing.
  // `useCups` false leaves CUPS out (machines without a print service).
  explicit SystemPrinters(std::string pdfFolder, bool useCups = true);

  // CUPS queues in CUPS's order, then the virtual printer.
  std::vector<PrinterInfo> Installed() override;
  // CUPS's default queue, else the virtual printer.
  PrinterInfo Default() override;

  // Prints `doc` on `printer` (matched by device name, letter case ignored).
  // The virtual printer writes "<title>-<date>-<time>-<n>.pdf" with the
  // copies in it and answers that path; CUPS queues answer empty text. Each
  // job's file is new, made complete under a name nobody had (the next <n>
  // when it is taken), and never where a link leads; a folder of another
  // user, or one others may write without the sticky bit, is refused.
  std::string Print(const PrinterInfo& printer, const Document& doc, int copies, bool collate);

  const std::string& PdfFolder() const { return folder_; }
  // Every job printed so far, in order.
  const std::vector<PrintedJob>& Jobs() const { return jobs_; }
  // A text put into the virtual printer's file names after the title (the
  // customer code of a label), so the file says what it holds.
  void JobLabel(std::string label) { jobLabel_ = std::move(label); }

 private:
  std::string folder_;
  std::string jobLabel_;
  std::vector<PrintedJob> jobs_;
  bool useCups_;
  int sequence_ = 0;
};

}  // namespace tarvonel::engine
