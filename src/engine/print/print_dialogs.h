// The runtime's print and printer-setup dialogs, shown by the user-interface
// backend (Qt, console). Without one, the runtime prints as if the user had
// confirmed what the dialog proposed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/printers.h"

namespace tarvonel::engine {

struct PrintChoice {
  PrinterInfo printer;
  int16_t copies = 1;
  bool collate = true;
  int32_t fromPage = 1;  // 1-based, inclusive
  int32_t toPage = 0;    // 0: to the last page
};

struct PrinterSetupChoice {
  PrinterInfo printer;
  int32_t paperSize = 0;    // the runtime's paper size code
  int32_t orientation = 1;  // 1 portrait, 2 landscape
};

class PrintDialogs {
 public:
  virtual ~PrintDialogs() = default;
  // Asks for printer, copies and pages of a job of `pageCount` pages,
  // starting from `choice`. False when the user cancels.
  virtual bool ShowPrint(PrintChoice& choice, int32_t pageCount, std::optional<int64_t> owner) = 0;
  // Asks for printer, paper and orientation. False when the user cancels.
  virtual bool ShowPrinterSetup(PrinterSetupChoice& choice, std::optional<int64_t> owner) = 0;
};

}  // namespace tarvonel::engine
