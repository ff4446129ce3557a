#include "host/host_platform.h"

#include <unistd.h>

#include <iostream>

#include "backends/dataaccess/ligacao.h"
#include "backends/mail/make_mail.h"
#include "backends/mail/senders.h"
#include "core/modules.h"
#include "core/text.h"
#include "host/language.h"
#include "report/split_text.h"
#include "backends/spreadsheet/application.h"
#include "host/install_paths.h"
#include "platform/data_access.h"

namespace tarvonel::host {

int32_t HostMessageBoxes::Show(const std::string& text, int32_t style, const std::string& title) {
  // Every message the system shows on its own is a warning or an error: the
  // plug-in's carry the exclamation icon, the engine's carry none.
  const int32_t icon = style & 0x70;
  const bool problem = icon != msgbox::kInformation && icon != msgbox::kQuestion;

  // One line: the lines of the box joined, the routine line ("Na função
  // ... do ...") left out unless asked for.
  std::string line;
  for (std::string part : SplitText(text::Replace(text, "\r\n", "\n"), "\n")) {
    part = text::Trim(part);
    if (part.empty()) continue;
    if (!verbose_ && part.rfind("Na função ", 0) == 0) continue;
    line += (line.empty() ? "" : " ") + part;
  }
  const std::string shownTitle = EffectiveTitle(title);
  if (shownTitle != kApplicationTitle) line = shownTitle + ": " + line;
  if (problem) {
    ++problems_;
    lastProblem_ = line;
    lastProblemBox_ = shownTitle + "\n" + text;
  }

  if (beforeLine_) beforeLine_();
  if (interactive_) return inner_.Show(text, style, title);
  std::cerr << "tarvonel: " << line << "\n";
  // Nobody can answer: the box takes its first button, as the console does.
  switch (style & 7) {
    case msgbox::kYesNo: return msgbox::kYes;
    default: return msgbox::kOk;
  }
}

int TranscriptBuffer::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (c == '\n') {
    if (!line_.empty()) last_ = line_;
    if (echo_) std::cerr << line_ << '\n';
    line_.clear();
  } else {
    line_ += static_cast<char>(c);
  }
  return c;
}

std::string OutboxFileOf(Mail& mail) {
  if (auto* o = dynamic_cast<mail::OutboxMail*>(&mail)) return o->LastFile();
  if (auto* d = dynamic_cast<mail::DesktopMail*>(&mail)) return d->OutboxFile();
  return {};
}

void AnnouncingMail::Send(const MailMessage& message) {
  outcome_ = MailOutcome{};
  outcome_.to = message.to;
  outcome_.cc = message.cc;
  const std::string before = OutboxFileOf(*inner_);
  try {
    inner_->Send(message);
  } catch (...) {
    // A send that failed is a failure even when the outbox kept the message.
    outcome_.failed = true;
    if (const std::string kept = OutboxFileOf(*inner_); !kept.empty() && kept != before) {
      outcome_.way = MailOutcome::Way::Outbox;
      outcome_.outboxFile = kept;
    }
    throw;
  }
  outcome_.outboxFile = OutboxFileOf(*inner_);
  if (!outcome_.outboxFile.empty())
    outcome_.way = MailOutcome::Way::Outbox;
  else if (dynamic_cast<mail::DesktopMail*>(inner_.get()) != nullptr)
    outcome_.way = MailOutcome::Way::MailClient;
  else
    outcome_.way = MailOutcome::Way::Sent;
}

std::string AnnouncingMail::Delivered() const {
  std::string recipients;
  for (const std::string& to : outcome_.to) recipients += (recipients.empty() ? "" : ", ") + to;
  switch (outcome_.way) {
    case MailOutcome::Way::None: return {};
    case MailOutcome::Way::Outbox: return outcome_.outboxFile;
    case MailOutcome::Way::MailClient:
      return Tr("mensagem aberta no cliente de correio para ", "message opened in the mail client for ") + recipients;
    case MailOutcome::Way::Sent: return Tr("mensagem enviada a ", "message sent to ") + recipients;
  }
  return {};
}

HostPlatform::HostPlatform(HostOptions options)
    : options_(std::move(options)),
      progress_(std::make_unique<ProgressLine>(ProgressLine::Wanted(options_.quiet), ProgressLine::Delay())),
      regional_(Regional::FromUserLocale()),
      module_(options_.pluginFolder) {
  // The heavy facilities' modules sit beside the plug-in.
  if (!options_.pluginFolder.empty()) SetModuleFolder(options_.pluginFolder);
  dataAccess_ = std::make_unique<dataaccess::DataAccessComponent>(profile_);
  // The user's own companies work without the demo: a copy that fails is
  // told, not fatal (a common folder shared read-only, for one).
  try {
    CopyDemoCompanies(options_.pluginFolder, dataAccess_->Options().pastaComum, profile_);
  } catch (const std::exception& e) {
    std::cerr << "tarvonel: "
              << Tr("a empresa de demonstração não está disponível: ", "the demo company is not available: ")
              << e.what() << "\n";
  }
  fieldDefinitions_ = std::make_unique<dataaccess::FieldDefinitionFile>();
  printers_ = std::make_shared<engine::SystemPrinters>(
      options_.pdfFolder.empty() ? engine::DefaultVirtualPrinterFolder() : options_.pdfFolder);
  if (::isatty(STDIN_FILENO) == 1) {
    console_ = console::Console::Standard(options_.answers);
  } else {
    // Without a terminal standard output is for what was produced.
    transcript_ = std::make_unique<TranscriptBuffer>(options_.verbose);
    transcriptStream_ = std::make_unique<std::ostream>(transcript_.get());
    console_ = std::make_unique<console::Console>(std::cin, *transcriptStream_, false, regional_,
                                                  options_.answers);
  }
  ui_ = MakeHostUserInterface(options_.ui, *console_, *printers_, registry_);

  platform_.factory = &registry_;
  platform_.dataAccess = dataAccess_.get();
  platform_.module = &module_;
  platform_.regional = &regional_;
  platform_.clock = &clock_;
  platform_.files = &files_;
  platform_.profile = &profile_;
  platform_.printers = printers_.get();
  platform_.fieldDefinitions = fieldDefinitions_.get();
  mail_ = std::make_unique<AnnouncingMail>(mail::MakeMail(profile_));
  platform_.mail = mail_.get();
  ui_->Install(platform_, registry_);
  // Windows on a display show every message box to the user.
  messages_ = std::make_unique<HostMessageBoxes>(
      *platform_.messages, console_->Interactive() || options_.ui == UiKind::Qt, options_.verbose,
      [this] { progress_->Clear(); });
  platform_.messages = messages_.get();

  auto services = std::make_shared<engine::RuntimeServices>();
  // Server databases are reached through ODBC with the component's drivers;
  // a logon with neither user nor password uses the system's identity.
  const dataaccess::DataAccessOptions& odbcOptions = dataAccess_->Options();
  services->connector = engine::MakeDataConnector(
      dataAccess_.get(), odbcOptions.pastaComum, [component = dataAccess_.get()](const engine::Logon& l) {
        // Read when connecting: a company's own driver is set after the start.
        const auto logon = dataaccess::OdbcLogonFor(component->Options(), l.provider, l.dataSource, l.catalog,
                                                    l.user, l.password, l.user.empty() && l.password.empty());
        return logon.driver.empty() ? std::string() : dataaccess::OdbcConnectionString(logon);
      },
      odbcOptions.tempoLigacao, odbcOptions.tempoConsulta);
  services->printers = printers_;
  services->regional = &regional_;
  services->clock = &clock_;
  services->dialogs = &ui_->PrintDialogs();
  services->factory = &registry_;
  services->mail = mail_.get();
  services->outlineLabels = options_.outlineLabels;
  services->progress = [this](engine::RunStage stage, size_t count) {
    if (stage == engine::RunStage::Rows) lastRows_ = count;
    if (stage == engine::RunStage::Done) lastPages_ = count;
    progress_->Update(stage, count);
  };
  engine::RegisterReportRuntime(registry_, services);
  spreadsheet::RegisterSpreadsheet(registry_);
}

}  // namespace tarvonel::host
