// What the commands share: the host's options from the command line, the
// checks made before anything runs, and how a run's outcome is told.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/caller_windows.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/company.h"
#include "host/failure.h"
#include "host/host_platform.h"
#include "platform/profile_strings.h"
#include "report/crystal_report_main.h"

namespace tarvonel::host {

// The folder of the plug-in library the host loads.
std::string PluginFolder();

HostOptions OptionsFrom(const CommandLine& cl, const std::string& pluginFolder, const GlobalOptions& global);

// --copies: 1 to 999.
int16_t ParseCopies(const CommandLine& cl);

// A printer named on the command line must be installed: printing elsewhere
// than asked would be worse than not printing.
void CheckPrinter(HostPlatform& host, const std::string& name);

// The printer the label dialog remembers for the company (section
// "Etiquetas", key "Impressora" of its settings file); empty when none.
std::string RememberedPrinter(Platform& platform, const CompanySettings& settings);

// A remembered printer that is not installed (a print service that is down)
// fails a job nobody can redirect, naming it: printing elsewhere in silence
// would be worse. Nothing remembered passes.
void CheckRememberedPrinter(HostPlatform& host, const CompanySettings& settings);

// The settings as the plug-in sees them when nobody answers its printer
// dialog: every read and write goes through, but the remembered printer of
// the company's file is not replaced; the dialog's write of it is refused,
// as a failed write, which the dialog goes on from.
class KeepRememberedPrinter : public ProfileStrings {
 public:
  KeepRememberedPrinter(ProfileStrings& inner, std::string companyFile)
      : inner_(inner), companyFile_(std::move(companyFile)) {}
  int32_t GetPrivateProfileString(const std::optional<std::string>& section, const std::optional<std::string>& key,
                                  const std::string& defaultText, std::string& buffer, int32_t size,
                                  const std::string& path) override {
    return inner_.GetPrivateProfileString(section, key, defaultText, buffer, size, path);
  }
  int32_t WritePrivateProfileString(const std::optional<std::string>& section, const std::optional<std::string>& key,
                                    const std::optional<std::string>& text, const std::string& path) override;

 private:
  ProfileStrings& inner_;
  std::string companyFile_;
};

// The kind of failure a message box of the system tells of.
Outcome KindOfProblem(const std::string& box);

// A run that produced nothing: the kind of the last problem shown (already
// on standard error), or a cancellation when none was shown.
Outcome NothingProduced(HostPlatform& host);

// A report job for `templatePath` logged on with the company's values.
std::shared_ptr<CrystalReportMain> NewJob(Platform& platform, const CompanySettings& s,
                                          const std::string& templatePath);

// The buttons of the prompt window that start an output or set one up, for
// either user interface: botao_ecran, Botao_Impressora and Botao_pdf run the
// job's output with the window's values (`pressed` hears the destination
// code first); botao_conf opens the runtime's printer setup on the open
// template, and the printer and orientation chosen there are the ones
// Botao_Impressora then prints with.
ui::ButtonHandlers PromptButtons(Platform& platform, const std::shared_ptr<CrystalReportMain>& job,
                                      std::function<void(int32_t)> pressed = {});

// The values of a text row's pick list: its query, every row, on the job's
// connection (nothing once the job is gone).
ui::PickListQuery PickListQuery(const std::shared_ptr<CrystalReportMain>& job, const Platform& platform);

// The template named on the command line: exactly one (FindTemplate says
// where it is).
std::string TemplateArgument(const CommandLine& cl, const char* command);

// Prints the jobs the printers took from `firstJob` on, one line each.
// Answers how many.
size_t AnnounceJobs(HostPlatform& host, size_t firstJob);

}  // namespace tarvonel::host
