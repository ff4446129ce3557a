/*
 * Reads a company's settings from its settings file, opens the company's database connection and
 * runs single-value queries on it. ReadCompany checks the company code before using it in the file
 * path, and OpenCompany takes the settings that ReadCompany returned. While the connection opens,
 * a helper thread prints a waiting note if opening takes longer than half a second. Failures
 * become HostFailure outcomes (not found, database) or usage errors, with texts in both languages.
 */
#include "host/company.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/convert.h"
#include "core/text.h"
#include "host/command_line.h"
#include "host/language.h"
#include "platform/profile_strings.h"
#include "plugin/solucao.h"

namespace tarvonel::host {

void CheckCompanyCode(const std::string& company) {
  // The code becomes part of a file name: no blanks, no path, no control
  // characters, nothing a shell or another system would read differently.
  bool ok = !company.empty() && company.size() <= 32 && company[0] != '.' && company[0] != '-';
  // Each byte is checked as unsigned, so bytes 128 and above pass. Control bytes, the blank, 0x7f
  // and the listed path and shell characters fail.
  for (unsigned char c : company)
    if (c <= ' ' || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || c == 0x7f)
      ok = false;
  if (!ok)
    throw UsageError(Tr("código de empresa inválido '" + company +
                            "' (sem espaços nem caracteres de caminho como / \\ : * ?)",
                        "invalid company code '" + company + "' (no blanks and no path characters such as / \\ : * ?)"));
}

CompanySettings ReadCompany(const Platform& platform, const std::string& company) {
  CheckCompanyCode(company);
  CompanySettings s;
  s.path = Solucao::CaminhoFicheiroIni(platform, company);
  if (!std::filesystem::exists(s.path))
    throw HostFailure(Outcome::kNotFound,
                      Tr("empresa desconhecida " + company + ": não existe o ficheiro de configuração " + s.path +
                             " (crie-o com 'tarvonel company create " + company + "')",
                         "unknown company " + company + ": no settings file " + s.path +
                             " (create one with 'tarvonel company create " + company + "')"));
  auto configuracao = Need(platform.dataAccess).NovaConfiguracao();
  configuracao->Carregar(s.path);
  s.servidor = configuracao->Servidor();
  s.baseDados = configuracao->BaseDados();
  s.utilizador = configuracao->Utilizador();
  s.password = configuracao->Password();
  std::string controlador;
  const int32_t n = Need(platform.profile)
                        .GetPrivateProfileString(std::string("Ligação"), std::string("Controlador"), "", controlador,
                                                 1024, s.path);
  // The returned count bounds the text, and a negative count is taken as zero. The default is
  // empty, so a missing key gives an empty driver name; surrounding blanks are trimmed.
  s.controlador = text::Trim(controlador.substr(0, static_cast<size_t>(std::max(n, 0))));
  return s;
}

namespace {

// A server that does not answer keeps the user waiting up to the time-out;
// after a moment say so on standard error, so nobody thinks the host hung.
class WaitingSign {
 public:
  explicit WaitingSign(std::string text)
      : thread_([this, text = std::move(text)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::milliseconds(500), [this] { return finished_; }))
            std::cerr << "tarvonel: " << text << std::endl;
        }) {}
  // Setting finished_ under the lock, then notifying and joining, ends the wait early. Leaving
  // scope therefore never waits out the full delay, and the note appears only when opening took
  // longer.
  ~WaitingSign() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Declared last, so the mutex, condition and flag are built before the thread starts using them.
  std::thread thread_;
};

}  // namespace

std::shared_ptr<DaLigacao> OpenCompany(const Platform& platform, const CompanySettings& settings,
                                       const std::string& company) {
  // Lives until OpenCompany returns or throws, so the note can appear only while the connection is
  // opening.
  const WaitingSign sign(Tr("à espera da base de dados da empresa " + company + " (" + settings.servidor + ")...",
                            "waiting for the database of company " + company + " (" + settings.servidor + ")..."));
  auto ligacao = Need(platform.dataAccess).NovaLigacao();
  // The string the plug-in itself builds for these values.
  const std::string ligacaoTexto =
      Solucao::pStringLigacao("MSDataShape", "SQLOLEDB", settings.servidor, settings.baseDados,
                              settings.utilizador, settings.password);
  // The component's reason follows a colon in Portuguese and goes on its own line in English; an
  // empty reason adds nothing.
  if (!ligacao->Abrir(ligacaoTexto)) {
    // The component's reason is its own (Portuguese) text: on a line apart in English.
    const std::string motivo = ligacao->Motivo();
    throw HostFailure(Outcome::kDatabase,
                      Tr("não foi possível ligar à base de dados da empresa " + company +
                             (motivo.empty() ? std::string() : ": " + motivo),
                         "cannot reach the database of company " + company +
                             (motivo.empty() ? std::string() : "\n" + motivo)));
  }
  return ligacao;
}

// Doubles every single quote and wraps the text in quotes, so it's gives 'it''s'.
std::string SqlLiteral(const std::string& text) { return "'" + text::Replace(text, "'", "''") + "'"; }

std::optional<std::string> QueryOne(DaLigacao& ligacao, const std::string& sql,
                                    const Platform& platform) {
  RecordsetPtr rs;
  // Asks for one row. No recordset or no row gives nullopt, while a Null first field gives an
  // empty string, so callers can tell a missing row from an empty value.
  ligacao.ExecutarConsulta("", sql, rs, true, 1);
  if (!rs || rs->IsEOF()) return std::nullopt;
  const Variant v = rs->Value(0);
  return v.IsNull() ? std::string() : CStr(v, Need(platform.regional));
}

}  // namespace tarvonel::host
