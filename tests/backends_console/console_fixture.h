// A console driven by strings: what the user types goes in `input`, what the
// console shows comes out of Output().
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "backends/console/console.h"
#include "core/regional.h"
#include "platform/printers.h"

namespace tarvonel::console::testing {

struct Rig {
  explicit Rig(std::string input = {}, bool interactive = true, ConsoleAnswers answers = {})
      : in(std::move(input)), console(in, out, interactive, Regional::Portuguese(), std::move(answers)) {}

  std::string Output() const { return out.str(); }
  // What the console left unread.
  std::string Unread() {
    std::string rest;
    std::getline(in, rest, '\0');
    return rest;
  }
  bool Shows(const std::string& text) const { return Output().find(text) != std::string::npos; }

  std::istringstream in;
  std::ostringstream out;
  Console console;
};

// A fixed list of installed printers; the default is the first.
struct ListedPrinters : Printers {
  std::vector<PrinterInfo> Installed() override { return printers; }
  PrinterInfo Default() override { return printers.empty() ? PrinterInfo{} : printers.front(); }
  std::vector<PrinterInfo> printers;
};

}  // namespace tarvonel::console::testing
