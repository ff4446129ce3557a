// The console's print, printer-setup and save-file dialogs.
#pragma once

#include <optional>
#include <string>

#include "backends/console/console.h"
#include "engine/print/print_dialogs.h"
#include "platform/printers.h"
#include "platform/save_dialog.h"

namespace tarvonel {
class ClassRegistry;
}

namespace tarvonel::console {

// The runtime's print dialog (printer, copies, pages) and printer setup
// (printer, orientation). The printer given in advance and the copies given
// in advance are proposed in a terminal and taken without one; a printer
// that is not installed cancels the print instead of printing elsewhere.
class ConsolePrintDialogs : public engine::PrintDialogs {
 public:
  // Both must outlive the dialogs.
  ConsolePrintDialogs(Console& console, Printers& printers) : console_(console), printers_(printers) {}
  bool ShowPrint(engine::PrintChoice& choice, int32_t pageCount, std::optional<int64_t> owner) override;
  bool ShowPrinterSetup(engine::PrinterSetupChoice& choice, std::optional<int64_t> owner) override;

 private:
  // Asks for the printer starting from `current`; false when cancelled.
  bool AskPrinter(PrinterInfo& current);
  bool AskCopies(int16_t& copies);
  bool AskPages(engine::PrintChoice& choice, int32_t pageCount);

  Console& console_;
  Printers& printers_;
};

// The save-file common dialog ("MSComDlg.CommonDialog"). It asks for a path,
// proposing the file name set before; Esc or the end of the input cancels.
// Without a terminal it takes the path given in advance, else the proposed
// one; with the overwrite prompt it refuses an existing file that was not
// named in advance.
class ConsoleCommonDialog : public CommonDialog {
 public:
  explicit ConsoleCommonDialog(Console& console) : console_(console) {}

  bool CancelError() override { return cancelError_; }
  void CancelError(bool value) override { cancelError_ = value; }
  int32_t Flags() override { return flags_; }
  void Flags(int32_t value) override { flags_ = value; }
  std::string Filter() override { return filter_; }
  void Filter(const std::string& value) override { filter_ = value; }
  int16_t FilterIndex() override { return filterIndex_; }
  void FilterIndex(int16_t value) override { filterIndex_ = value; }
  std::string filename() override { return filename_; }
  void filename(const std::string& value) override { filename_ = value; }
  void ShowSave() override;

 private:
  void Cancelled();
  // Empty when `path` may be saved to, else why not.
  std::string Refusal(const std::string& path);

  Console& console_;
  bool cancelError_ = false;
  int32_t flags_ = 0;
  std::string filter_;
  int16_t filterIndex_ = 0;
  std::string filename_;
};

// Registers the save-file dialog under its class name; each creation makes a
// new dialog on `console`, which must outlive the registry's objects.
void RegisterConsoleCommonDialog(ClassRegistry& registry, Console& console);

}  // namespace tarvonel::console
