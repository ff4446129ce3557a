#include "host/host_platform.h"

#include <iostream>

#include "backends/dataaccess/ligacao.h"
#include "backends/mail/make_mail.h"
#include "backends/spreadsheet/application.h"
#include "host/install_paths.h"
#include "platform/data_access.h"

namespace tarvonel::host {

int32_t TrackingMessageBoxes::Show(const std::string& text, int32_t style,
                                   const std::string& title) {
  // Every message the system shows on its own is a warning or an error: the
  // plug-in's carry the exclamation icon, the engine's carry none.
  const int32_t icon = style & 0x70;
  if (icon != msgbox::kInformation && icon != msgbox::kQuestion) shownProblem_ = true;
  return inner_.Show(text, style, title);
}

HostPlatform::HostPlatform(HostOptions options)
    : options_(std::move(options)),
      regional_(Regional::FromUserLocale()),
      module_(options_.pluginFolder) {
  dataAccess_ = std::make_unique<dataaccess::DataAccessComponent>(profile_);
  // The user's own companies work without the demo: a copy that fails is
  // told, not fatal (a common folder shared read-only, for one).
  try {
    CopyDemoCompanies(options_.pluginFolder, dataAccess_->Options().pastaComum, profile_);
  } catch (const std::exception& e) {
    std::cerr << "tarvonel: the demo company is not available: " << e.what() << "\n";
  }
  fieldDefinitions_ = std::make_unique<dataaccess::FieldDefinitionFile>();
  printers_ = std::make_shared<reportrt::SystemPrinters>(
      options_.pdfFolder.empty() ? reportrt::DefaultVirtualPrinterFolder() : options_.pdfFolder);
  console_ = console::Console::Standard(options_.answers);
  ui_ = std::make_unique<console::ConsoleUserInterface>(*console_, *printers_);

  platform_.factory = &registry_;
  platform_.dataAccess = dataAccess_.get();
  platform_.module = &module_;
  platform_.regional = &regional_;
  platform_.clock = &clock_;
  platform_.files = &files_;
  platform_.profile = &profile_;
  platform_.printers = printers_.get();
  platform_.fieldDefinitions = fieldDefinitions_.get();
  mail_ = mail::MakeMail(profile_);
  platform_.mail = mail_.get();
  ui_->Install(platform_, registry_);
  messages_ = std::make_unique<TrackingMessageBoxes>(*platform_.messages);
  platform_.messages = messages_.get();

  auto services = std::make_shared<reportrt::RuntimeServices>();
  // Server databases are reached through ODBC with the component's drivers;
  // a logon with neither user nor password uses the system's identity.
  const dataaccess::DataAccessOptions odbcOptions = dataAccess_->Options();
  services->connector = reportrt::MakeDataConnector(
      dataAccess_.get(), odbcOptions.pastaComum, [odbcOptions](const reportrt::Logon& l) {
        const auto logon = dataaccess::OdbcLogonFor(odbcOptions, l.provider, l.dataSource, l.catalog,
                                                    l.user, l.password, l.user.empty() && l.password.empty());
        return logon.driver.empty() ? std::string() : dataaccess::OdbcConnectionString(logon);
      });
  services->printers = printers_;
  services->regional = &regional_;
  services->clock = &clock_;
  services->dialogs = &ui_->printDialogs;
  services->factory = &registry_;
  services->mail = mail_.get();
  reportrt::RegisterReportRuntime(registry_, services);
  spreadsheet::RegisterSpreadsheet(registry_);
}

}  // namespace tarvonel::host
