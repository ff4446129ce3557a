// The data-access component on Linux: the factory the host puts in the
// Platform.
#pragma once

#include <memory>

#include "backends/dataaccess/field_definitions.h"
#include "backends/dataaccess/options.h"
#include "platform/data_access.h"

namespace tarvonel {
class ProfileStrings;
}

namespace tarvonel::dataaccess {

class DataAccessComponent : public DataAccess {
 public:
  // `profile` reads the settings files and must outlive the component.
  DataAccessComponent(ProfileStrings& profile, DataAccessOptions options);
  // With the options of the user's XDG folders and the component's settings
  // files.
  explicit DataAccessComponent(ProfileStrings& profile);

  std::shared_ptr<DaLigacao> NovaLigacao() override;
  std::shared_ptr<DaConfiguracao> NovaConfiguracao() override;
  std::shared_ptr<DaPastas> NovasPastas() override;
  std::shared_ptr<DaFicheiros> NovosFicheiros() override;

  // The options in force (valid until a company's driver is next learned).
  const DataAccessOptions& Options() const { return *options_->Get(); }
  // Sets the ODBC driver of one server (a company's "Controlador"), for the
  // connections opened from now on. Reading a company's settings file
  // through NovaConfiguracao does the same.
  void ControladorDoServidor(const std::string& dataSource, const std::string& driver);

 private:
  ProfileStrings& profile_;
  std::shared_ptr<OptionsCell> options_;
};

}  // namespace tarvonel::dataaccess
