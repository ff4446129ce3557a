// How the host ends: one exit status per kind of failure, so a script can
// tell a mistyped command from an unreachable database.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvonel::host {

enum class Outcome : int {
  kOk = 0,
  kFailure = 1,    // anything not listed below
  kUsage = 2,      // the command line is wrong
  kNotFound = 3,   // company, template, customer, document or printer unknown
  kDatabase = 4,   // the company database cannot be reached, refused a query or ran out of time
  kOutput = 5,     // the PDF, workbook, print job or mail could not be made
  kCancelled = 6,  // the user cancelled a dialog
  kTemplate = 7,   // the template is not well formed: a typo, not a missing file
};

// A failure of the host's own: one line for the user and its kind.
class HostFailure : public std::runtime_error {
 public:
  HostFailure(Outcome kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Outcome Kind() const { return kind_; }

 private:
  Outcome kind_;
};

}  // namespace tarvonel::host
