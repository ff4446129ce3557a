// The real Platform of the reference host: every facility from the Linux
// backends, with the console as the user interface.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "backends/console/console.h"
#include "host/ui_choice.h"
#include "backends/dataaccess/component.h"
#include "backends/dataaccess/field_definitions.h"
#include "backends/profile/file_profile_strings.h"
#include "engine/print/printers.h"
#include "engine/runtime/runtime.h"
#include "backends/system/posix_file_system.h"
#include "host/progress.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "platform/mail.h"
#include "platform/messages.h"
#include "platform/module_info.h"
#include "platform/platform.h"

namespace tarvonel::host {

// The host's message boxes. In a terminal they are the console's; without
// one nobody can read them there, so they go to standard error as one line
// ("tarvonel: Erro 75 (...)"), the engine's routine line only when verbose.
// They remember the last warning or error, so the host can say what kind of
// failure ended a run.
class HostMessageBoxes : public MessageBoxes {
 public:
  // `beforeLine` runs before a line goes to standard error (the progress
  // line makes way).
  HostMessageBoxes(MessageBoxes& inner, bool interactive, bool verbose, std::function<void()> beforeLine = {})
      : inner_(inner), interactive_(interactive), verbose_(verbose), beforeLine_(std::move(beforeLine)) {}
  int32_t Show(const std::string& text, int32_t style, const std::string& title) override;
  bool ShownProblem() const { return !lastProblem_.empty(); }
  const std::string& LastProblem() const { return lastProblem_; }
  // The last problem's box as shown: its title and its whole text.
  const std::string& LastProblemBox() const { return lastProblemBox_; }
  // How many problems were shown: a window that runs several jobs tells
  // whether one of its own failed.
  size_t Problems() const { return problems_; }

 private:
  MessageBoxes& inner_;
  bool interactive_;
  bool verbose_;
  std::function<void()> beforeLine_;
  std::string lastProblem_, lastProblemBox_;
  size_t problems_ = 0;
};

// The console's transcript without a terminal: shown on standard error with
// --verbose; its last line is kept, for a dialog that refused an answer
// given on the command line.
class TranscriptBuffer : public std::streambuf {
 public:
  explicit TranscriptBuffer(bool echo) : echo_(echo) {}
  const std::string& LastLine() const { return last_; }

 protected:
  int overflow(int c) override;

 private:
  bool echo_;
  std::string line_, last_;
};

// Where the last message went, as the mail backend told.
struct MailOutcome {
  enum class Way { None, Sent, MailClient, Outbox };
  Way way = Way::None;
  // The send raised. The message may still be in the outbox (`outboxFile`):
  // it was not sent all the same.
  bool failed = false;
  std::string outboxFile;
  std::vector<std::string> to, cc;
};

// The outbox file the sender `mail` kept its last message in, or "". Each
// sender that can fall back to the outbox is asked here.
std::string OutboxFileOf(Mail& mail);

// The mail backend, remembering where the last message went.
class AnnouncingMail : public Mail {
 public:
  explicit AnnouncingMail(std::unique_ptr<Mail> inner) : inner_(std::move(inner)) {}
  void Send(const MailMessage& message) override;
  const MailOutcome& Outcome() const { return outcome_; }
  // Empty until a message left; else one line for the user.
  std::string Delivered() const;

 private:
  std::unique_ptr<Mail> inner_;
  MailOutcome outcome_;
};

class FixedModuleInfo : public ModuleInfo {
 public:
  explicit FixedModuleInfo(std::string folder) : folder_(std::move(folder)) {}
  std::string PluginFolder() override { return folder_; }

 private:
  std::string folder_;
};

struct HostOptions {
  std::string pluginFolder;  // where libtarvonel.so and the label template are
  std::string pdfFolder;     // the virtual PDF printer's folder
  bool verbose = false;      // the engine's routine lines and the dialogs' transcript
  console::ConsoleAnswers answers;
  UiKind ui = UiKind::Console;  // the user interface (--ui)
  bool json = false;           // --json: announcements as JSON objects
  bool quiet = false;          // --quiet: no progress line
  bool outlineLabels = false;  // label sheets print every label's edge
};

class HostPlatform {
 public:
  explicit HostPlatform(HostOptions options);
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform() { return platform_; }
  dataaccess::DataAccessComponent& dataAccess() { return *dataAccess_; }
  engine::SystemPrinters& printers() { return *printers_; }
  console::Console& console() { return *console_; }
  HostUserInterface& ui() { return *ui_; }
  bool Interactive() const { return console_->Interactive(); }
  bool ShownProblem() const { return messages_->ShownProblem(); }
  const std::string& LastProblem() const { return messages_->LastProblem(); }
  const std::string& LastProblemBox() const { return messages_->LastProblemBox(); }
  size_t Problems() const { return messages_->Problems(); }
  // What a dialog without a terminal last wrote (a refused answer).
  std::string LastTranscriptLine() const { return transcript_ ? transcript_->LastLine() : std::string(); }
  std::string MailDelivered() const { return mail_->Delivered(); }
  const MailOutcome& MailResult() const { return mail_->Outcome(); }
  bool Json() const { return options_.json; }
  // The rows the last run read and the pages of the last document laid out.
  size_t LastRows() const { return lastRows_; }
  size_t LastPages() const { return lastPages_; }
  // The progress line, cleared before the host says anything on standard error.
  ProgressLine& Progress() { return *progress_; }

 private:
  HostOptions options_;
  std::unique_ptr<ProgressLine> progress_;
  size_t lastRows_ = 0, lastPages_ = 0;
  Regional regional_;
  SystemClock clock_;
  std::unique_ptr<AnnouncingMail> mail_;  // before the registry, whose runtime services use it
  ClassRegistry registry_;
  profile::FileProfileStrings profile_;
  std::unique_ptr<dataaccess::DataAccessComponent> dataAccess_;
  std::unique_ptr<dataaccess::FieldDefinitionFile> fieldDefinitions_;
  PosixFileSystem files_;
  FixedModuleInfo module_;
  std::shared_ptr<engine::SystemPrinters> printers_;
  std::unique_ptr<TranscriptBuffer> transcript_;
  std::unique_ptr<std::ostream> transcriptStream_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<HostUserInterface> ui_;
  std::unique_ptr<HostMessageBoxes> messages_;
  Platform platform_;
};

}  // namespace tarvonel::host
