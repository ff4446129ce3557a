// The real Platform of the reference host: every facility from the Linux
// backends, with the console as the user interface.
#pragma once

#include <memory>
#include <string>

#include "backends/console/console.h"
#include "backends/dataaccess/component.h"
#include "backends/dataaccess/field_definitions.h"
#include "backends/profile/file_profile_strings.h"
#include "backends/reportrt/printers.h"
#include "backends/reportrt/runtime.h"
#include "backends/system/posix_file_system.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "host/ui_choice.h"
#include "platform/mail.h"
#include "platform/messages.h"
#include "platform/module_info.h"
#include "platform/platform.h"

namespace tarvonel::host {

// Message boxes that also remember whether a warning or an error was shown,
// so the host can end with a non-zero status.
class TrackingMessageBoxes : public MessageBoxes {
 public:
  explicit TrackingMessageBoxes(MessageBoxes& inner) : inner_(inner) {}
  int32_t Show(const std::string& text, int32_t style, const std::string& title) override;
  bool ShownProblem() const { return shownProblem_; }

 private:
  MessageBoxes& inner_;
  bool shownProblem_ = false;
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
  console::ConsoleAnswers answers;
  UiKind ui = UiKind::Console;  // the user interface (--ui)
};

class HostPlatform {
 public:
  explicit HostPlatform(HostOptions options);
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform() { return platform_; }
  dataaccess::DataAccessComponent& dataAccess() { return *dataAccess_; }
  reportrt::SystemPrinters& printers() { return *printers_; }
  console::Console& console() { return *console_; }
  HostUserInterface& ui() { return *ui_; }
  bool ShownProblem() const { return messages_->ShownProblem(); }

 private:
  HostOptions options_;
  Regional regional_;
  SystemClock clock_;
  std::unique_ptr<Mail> mail_;  // before the registry, whose runtime services use it
  ClassRegistry registry_;
  profile::FileProfileStrings profile_;
  std::unique_ptr<dataaccess::DataAccessComponent> dataAccess_;
  std::unique_ptr<dataaccess::FieldDefinitionFile> fieldDefinitions_;
  PosixFileSystem files_;
  FixedModuleInfo module_;
  std::shared_ptr<reportrt::SystemPrinters> printers_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<HostUserInterface> ui_;
  std::unique_ptr<TrackingMessageBoxes> messages_;
  Platform platform_;
};

}  // namespace tarvonel::host
