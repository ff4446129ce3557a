/*
 * Prints one line on standard output for each thing a command produced: plain text by default, or
 * one JSON object when the host runs with JSON output. Page and row counts come from the host's
 * last run, and mail state from its last mail outcome, so these are called after the output was
 * made. Notes about messages kept in the outbox go to standard error, apart from the result lines.
 */
#include "host/announce.h"

#include <iostream>

#include "host/json_output.h"
#include "host/language.h"

namespace tarvonel::host {

void AnnounceFile(HostPlatform& host, const std::string& kind, const std::string& path) {
  if (!host.Json()) {
    std::cout << path << "\n";
    return;
  }
  JsonObject line;
  line.Add("output", kind).Add("path", path);
  // Only the "workbook" kind reports rows; every other kind reports pages.
  if (kind == "workbook")
    line.Add("rows", host.LastRows());
  else
    line.Add("pages", host.LastPages());
  std::cout << line.Text() << "\n";
}

void AnnouncePrintJob(HostPlatform& host, const engine::PrintedJob& job) {
  // Joins printer and CUPS job number, so printer "lab" with job 42 gives "lab-42"; a job with a
  // file reports the file instead.
  const std::string id = job.printer + "-" + std::to_string(job.cupsJob);
  if (!host.Json()) {
    std::cout << (job.file.empty() ? id : job.file) << "\n";
    return;
  }
  JsonObject line;
  line.Add("output", "print").Add("printer", job.printer);
  if (job.file.empty())
    line.Add("job", job.cupsJob).Add("id", id);
  else
    line.Add("path", job.file);
  std::cout << line.Add("pages", host.LastPages()).Text() << "\n";
}

bool AnnounceMail(HostPlatform& host) {
  const MailOutcome& mail = host.MailResult();
  // Nothing is announced when no mail was attempted or the send failed; TellMailKept covers the
  // failed case.
  if (mail.way == MailOutcome::Way::None || mail.failed) return false;
  const bool outbox = mail.way == MailOutcome::Way::Outbox;
  if (outbox)
    std::cerr << "tarvonel: "
              << Tr("a mensagem não foi enviada: ficou na caixa de saída, para enviar",
                    "the message was not sent: it is in the outbox, to be sent")
              << "\n";
  if (!host.Json()) {
    std::cout << host.MailDelivered() << "\n";
    return true;
  }
  JsonObject line;
  line.Add("output", "mail")
      .Add("status", outbox ? "outbox" : mail.way == MailOutcome::Way::MailClient ? "mail-client" : "sent")
      .Add("to", mail.to)
      .Add("cc", mail.cc);
  if (outbox) line.Add("path", mail.outboxFile);
  std::cout << line.Text() << "\n";
  return true;
}

void TellMailKept(HostPlatform& host) {
  const MailOutcome& mail = host.MailResult();
  if (!mail.failed || mail.outboxFile.empty()) return;
  std::cerr << "tarvonel: "
            << Tr("a mensagem não foi enviada; ficou na caixa de saída: ", "the message was not sent; it was kept in the outbox: ")
            << mail.outboxFile << "\n";
}

}  // namespace tarvonel::host
