// Recording printers: the installed list and the default printer as
// scripted. Logs "Printers.Installed()" and "Printers.Default()"; both can be
// scripted to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/printers.h"
#include "support/call_log.h"
#include "support/fake_report_runtime.h"  // FakeFailures

namespace tarvonel::testing {

class FakePrinters : public Printers {
 public:
  explicit FakePrinters(CallLog& log) : log_(log) {}

  std::vector<PrinterInfo> Installed() override {
    log_.Add("Printers.Installed()");
    failures.Check("Installed");
    return installed;
  }
  PrinterInfo Default() override {
    log_.Add("Printers.Default()");
    failures.Check("Default");
    return defaultPrinter;
  }

  std::vector<PrinterInfo> installed;
  PrinterInfo defaultPrinter;
  FakeFailures failures;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
