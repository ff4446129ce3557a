/*
 * Builds the platform's data-access objects around one shared OptionsCell. Connections get the
 * cell itself, so a server driver learned later through ControladorDoServidor or a loaded settings
 * file reaches connections opened after it. Configuracao holds only a weak reference in its
 * callback, and Pastas take the common folder as it stands when they are made.
 */
#include "backends/dataaccess/component.h"

#include "backends/dataaccess/configuracao.h"
#include "backends/dataaccess/ligacao.h"
#include "backends/dataaccess/pastas.h"
#include "core/text.h"

namespace tarvonel::dataaccess {

DataAccessComponent::DataAccessComponent(ProfileStrings& profile, DataAccessOptions options)
    : profile_(profile),
      options_(std::make_shared<OptionsCell>(std::move(options))) {}

DataAccessComponent::DataAccessComponent(ProfileStrings& profile)
    : DataAccessComponent(profile, LoadDataAccessOptions(profile, XdgDirs::FromEnvironment())) {}

void DataAccessComponent::ControladorDoServidor(const std::string& dataSource, const std::string& driver) {
  options_->ServerDriver(dataSource, driver);
}

std::shared_ptr<DaLigacao> DataAccessComponent::NovaLigacao() {
  return std::make_shared<Ligacao>(options_);
}

std::shared_ptr<DaConfiguracao> DataAccessComponent::NovaConfiguracao() {
  std::weak_ptr<OptionsCell> cell = options_;
  // predefinicoes is taken from the options at this moment; later changes to the cell do not reach
  // this Configuracao.
  return std::make_shared<Configuracao>(profile_, options_->Get()->predefinicoes,
                                        [cell](const std::string& servidor, const std::string& controlador) {
                                          // The weak reference keeps a Configuracao from holding
                                          // the options alive; once the cell is gone a learned
                                          // driver is dropped.
                                          if (auto c = cell.lock()) c->ServerDriver(servidor, controlador);
                                        });
}

std::shared_ptr<DaPastas> DataAccessComponent::NovasPastas() {
  return std::make_shared<Pastas>(options_->Get()->pastaComum);
}

std::shared_ptr<DaFicheiros> DataAccessComponent::NovosFicheiros() {
  return std::make_shared<Ficheiros>();
}

}  // namespace tarvonel::dataaccess
