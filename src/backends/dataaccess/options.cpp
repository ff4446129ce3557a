/*
 * Builds the component's built-in options and looks up drivers and attributes by provider or data
 * source. Lookup keys are trimmed and upper-cased to match how the maps are filled. OptionsCell
 * changes options by copy-and-replace under its mutex.
 */
#include "backends/dataaccess/options.h"

#include "core/text.h"

namespace tarvonel::dataaccess {

// The common folder sits under the data home, and the SQL Server provider names are mapped to
// FreeTDS.
DataAccessOptions DataAccessOptions::Defaults(const XdgDirs& dirs) {
  DataAccessOptions o;
  o.pastaComum = dirs.dataHome + "/tarvonel";
  // Keys are written already upper case, so the case-folded lookups in Controlador find them.
  for (const char* p : {"SQLOLEDB", "SQLNCLI", "SQLNCLI10", "SQLNCLI11", "MSOLEDBSQL"})
    o.controladores[p] = "FreeTDS";
  return o;
}

// The provider is trimmed and upper-cased before the lookup, so " sqloledb" finds the "SQLOLEDB"
// entry.
std::string DataAccessOptions::Controlador(std::string_view provider) const {
  const auto it = controladores.find(text::UCase(text::Trim(provider)));
  return it == controladores.end() ? std::string() : it->second;
}

// A driver set for the data source wins; without one the provider's driver is used, and an empty
// string comes back when neither is set.
std::string DataAccessOptions::Controlador(std::string_view provider, std::string_view dataSource) const {
  const auto it = servidores.find(text::UCase(text::Trim(dataSource)));
  return it == servidores.end() ? Controlador(provider) : it->second;
}

std::string DataAccessOptions::Atributos(std::string_view provider) const {
  const auto it = atributos.find(text::UCase(text::Trim(provider)));
  return it == atributos.end() ? std::string() : it->second;
}

// Copy-on-write: a reader that took a pointer from Get keeps an unchanged snapshot, and only later
// Get calls see the new driver.
void OptionsCell::ServerDriver(const std::string& dataSource, const std::string& driver) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The whole options value is copied, so no shared object is ever modified in place.
  auto next = std::make_shared<DataAccessOptions>(*current_);
  next->servidores[text::UCase(text::Trim(dataSource))] = driver;
  current_ = std::move(next);
}

}  // namespace tarvonel::dataaccess
