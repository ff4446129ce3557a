// What the host knows of a company: where its settings file is, its
// connection values, and a connection of the host's own for looking up
// customers and documents.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/data_access.h"
#include "platform/platform.h"

namespace tarvonel::host {

struct CompanySettings {
  std::string path;  // the settings file, as the plug-in derives it
  std::string servidor, baseDados, utilizador, password;
  std::string controlador;  // the company's own ODBC driver, "Ligação"/"Controlador"; empty for the provider's
};

// Refuses (usage error) a code that cannot safely be part of a file name:
// empty, blanks, path or shell characters, a leading dot or dash.
void CheckCompanyCode(const std::string& company);

// Reads the company's connection values through the component's settings
// reader, which makes the company's own ODBC driver the one of its server
// for every connection from then on (the plug-in's, the engine's, the
// host's). Raises a host error when the file does not exist.
CompanySettings ReadCompany(const Platform& platform, const std::string& company);

// Opens a connection of the host's own; raises a host error naming the
// component's reason (never the password) when it cannot.
std::shared_ptr<DaLigacao> OpenCompany(const Platform& platform, const CompanySettings& settings,
                                       const std::string& company);

// A text as an SQL string literal.
std::string SqlLiteral(const std::string& text);

// The first field of the first row of `sql`, or nothing when there is no row.
std::optional<std::string> QueryOne(DaLigacao& ligacao, const std::string& sql,
                                    const Platform& platform);

}  // namespace tarvonel::host
