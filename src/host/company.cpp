#include "host/company.h"

#include <filesystem>

#include "core/convert.h"
#include "core/text.h"
#include "host/command_line.h"
#include "plugin/solucao.h"

namespace tarvonel::host {

CompanySettings ReadCompany(const Platform& platform, const std::string& company) {
  if (company.empty() || company.find('/') != std::string::npos)
    throw UsageError("invalid company code '" + company + "'");
  CompanySettings s;
  s.path = Solucao::CaminhoFicheiroIni(platform, company);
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

std::shared_ptr<DaLigacao> OpenCompany(const Platform& platform, const CompanySettings& settings,
                                       const std::string& company) {
  auto ligacao = Need(platform.dataAccess).NovaLigacao();
  // The string the plug-in itself builds for these values.
  const std::string ligacaoTexto =
      Solucao::pStringLigacao("MSDataShape", "SQLOLEDB", settings.servidor, settings.baseDados,
                              settings.utilizador, settings.password);
  if (!ligacao->Abrir(ligacaoTexto)) {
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
