#include "host/company.h"

#include <filesystem>

#include "core/connection_string.h"
#include "core/convert.h"
#include "core/text.h"
#include "host/command_line.h"
#include "platform/module_info.h"

namespace tarvonel::host {

std::string CompanySettingsPath(const Platform& platform, const std::string& company) {
  DataAccess& da = Need(platform.dataAccess);
  std::string folder = da.NovasPastas()->PastaComum() + "/obrane";
  if (!da.NovosFicheiros()->ExistePasta(folder)) folder = Need(platform.module).PluginFolder();
  return folder + "/BELMOR." + company;
}

CompanySettings ReadCompany(const Platform& platform, const std::string& company) {
  if (company.empty() || company.find('/') != std::string::npos)
    throw UsageError("invalid company code '" + company + "'");
  CompanySettings s;
  s.path = CompanySettingsPath(platform, company);
  if (!std::filesystem::exists(s.path))
    throw UsageError("unknown company " + company + ": no settings file " + s.path +
                     " (create one with 'tarvonel company create " + company + "')");
  auto configuracao = Need(platform.dataAccess).NovaConfiguracao();
  configuracao->Carregar(s.path);
  s.servidor = configuracao->Servidor();
  s.baseDados = configuracao->BaseDados();
  s.utilizador = configuracao->Utilizador();
  s.password = configuracao->Password();
  return s;
}

std::string ConnectionStringFor(const CompanySettings& s) {
  auto q = QuoteConnectionValue;
  std::string text = "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=" + q(s.servidor) +
                     ";Initial Catalog=" + q(s.baseDados);
  if (!s.utilizador.empty() || !s.password.empty())
    text += ";User Id=" + q(s.utilizador) + ";Password=" + q(s.password) + ";";
  else
    text += ";Integrated Security=SSPI;";
  return text;
}

std::shared_ptr<DaLigacao> OpenCompany(const Platform& platform, const CompanySettings& settings,
                                       const std::string& company) {
  auto ligacao = Need(platform.dataAccess).NovaLigacao();
  if (!ligacao->Abrir(ConnectionStringFor(settings))) {
    const std::string motivo = ligacao->Motivo();
    throw UsageError("cannot reach the database of company " + company +
                     (motivo.empty() ? std::string() : ": " + motivo));
  }
  return ligacao;
}

std::string SqlLiteral(const std::string& text) { return "'" + text::Replace(text, "'", "''") + "'"; }

std::optional<std::string> QueryOne(DaLigacao& ligacao, const std::string& sql,
                                    const Platform& platform) {
  RecordsetPtr rs;
  ligacao.ExecutarConsulta("", sql, rs, true, 1);
  if (!rs || rs->IsEOF()) return std::nullopt;
  const Variant v = rs->Value(0);
  return v.IsNull() ? std::string() : CStr(v, Need(platform.regional));
}

}  // namespace tarvonel::host
