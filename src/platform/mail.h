// Sending a message with attachments (the report as PDF).
#pragma once

#include <string>
#include <vector>

namespace tarvonel {

struct MailMessage {
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::string body;
  std::vector<std::string> attachments;  // file paths
};

class Mail {
 public:
  virtual ~Mail() = default;
  // Sends or hands over the message. Raises an error when it cannot.
  virtual void Send(const MailMessage& message) = 0;
};

}  // namespace tarvonel
