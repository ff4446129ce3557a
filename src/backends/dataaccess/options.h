// The component's own settings: where its common folder is, the machine-wide
// connection defaults, which ODBC driver serves each provider, and time-outs.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/xdg_dirs.h"

namespace tarvonel {
class ProfileStrings;
}

namespace tarvonel::dataaccess {

using tarvonel::XdgDirs;

struct DataAccessOptions {
  // The common folder (DaPastas.PastaComum); also the base of relative
  // SQLite database paths.
  std::string pastaComum;
  // The defaults file that Recarregar reads with OpcaoLeitura false; empty
  // for none.
  std::string predefinicoes;
  // Provider name (upper case) -> ODBC driver name or driver library path.
  std::map<std::string, std::string> controladores;
  // Provider (upper case) -> further ODBC attributes for its driver, as
  // "Key=value;..." (for example "TDS_Version=7.4").
  std::map<std::string, std::string> atributos;
  // Data source (upper case, as written in the settings) -> ODBC driver for
  // that server, before the provider's: a company's own driver, so SQL
  // Server and PostgreSQL companies live side by side.
  std::map<std::string, std::string> servidores;
  int tempoLigacao = 5;    // seconds to reach and log on to a server
  int tempoConsulta = 30;  // seconds a query may run

  // Built-in values for the given base directories: the common folder
  // "<data home>/tarvonel", the SQL Server providers on FreeTDS.
  static DataAccessOptions Defaults(const XdgDirs& dirs);
  // The ODBC driver for a provider (letter case ignored), empty when none.
  std::string Controlador(std::string_view provider) const;
  // The driver for a server: its own when one is set, else the provider's.
  std::string Controlador(std::string_view provider, std::string_view dataSource) const;
  // The further ODBC attributes for a provider, empty when none.
  std::string Atributos(std::string_view provider) const;
};

// The name of the component's settings file under each configuration folder.
inline constexpr char kFicheiroDefinicoes[] = "tarvonel/dataaccess.ini";
// The defaults file looked for in the machine-wide configuration folders.
inline constexpr char kFicheiroPredefinicoes[] = "tarvonel/ligacao.ini";

// The defaults, overridden by "tarvonel/dataaccess.ini" in the user's
// configuration folder, then in each machine-wide one; for each key the
// first file that has it wins.
DataAccessOptions LoadDataAccessOptions(ProfileStrings& profile, const XdgDirs& dirs);

// The options in force, shared by the component with every connection and
// settings reader it made: a company's own driver, learned when its settings
// file is read, reaches a connection made before (the plug-in makes its
// connection, then reads the file).
class OptionsCell {
 public:
  explicit OptionsCell(DataAccessOptions options)
      : current_(std::make_shared<const DataAccessOptions>(std::move(options))) {}
  std::shared_ptr<const DataAccessOptions> Get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return current_;
  }
  // The ODBC driver of one data source, for the connections opened from now on.
  void ServerDriver(const std::string& dataSource, const std::string& driver);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const DataAccessOptions> current_;
};

}  // namespace tarvonel::dataaccess
