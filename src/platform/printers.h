// The printers installed on the machine.
#pragma once

#include <string>
#include <vector>

namespace tarvonel {

struct PrinterInfo {
  std::string deviceName;  // the name users see and choose by
  std::string driverName;
  std::string port;
  bool operator==(const PrinterInfo&) const = default;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // Installed printers in the platform's own order.
  virtual std::vector<PrinterInfo> Installed() = 0;
  // The default printer; an empty deviceName when there is none.
  virtual PrinterInfo Default() = 0;
};

}  // namespace tarvonel
