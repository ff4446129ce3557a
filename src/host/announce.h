// What a command produced, told on standard output: one line per output, as
// text (the path, the print job, where the mail went) or, with --json, as
// one JSON object (the schema is in tarvonel(1)).
#pragma once

#include <string>

#include "engine/print/printers.h"
#include "host/host_platform.h"

namespace tarvonel::host {

// A file written: `kind` is "pdf" or "workbook".
void AnnounceFile(HostPlatform& host, const std::string& kind, const std::string& path);

// A job a printer took: the built-in printer's PDF, or the CUPS job as
// "queue-number".
void AnnouncePrintJob(HostPlatform& host, const engine::PrintedJob& job);

// Where the last mail message went; an outbox file is also said on standard
// error, as it was not sent. False when no message left.
bool AnnounceMail(HostPlatform& host);

// After a failed send: the outbox file that kept the message anyway, on
// standard error.
void TellMailKept(HostPlatform& host);

}  // namespace tarvonel::host
