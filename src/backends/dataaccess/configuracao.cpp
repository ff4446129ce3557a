/*
 * Reads a company's connection settings (server, database, user, password) from the kSeccaoLigacao
 * section of a settings file through ProfileStrings. Carregar loads one file and reports its
 * Controlador to the driver callback; Recarregar does the same and then fills gaps from the
 * defaults file given at construction.
 */
#include "backends/dataaccess/configuracao.h"

#include "core/text.h"
#include "platform/profile_strings.h"

namespace tarvonel::dataaccess {

Configuracao::Configuracao(ProfileStrings& profile, std::string predefinicoes, DriverHeard driverHeard)
    : profile_(profile), predefinicoes_(std::move(predefinicoes)), driverHeard_(std::move(driverHeard)) {}

std::string Configuracao::Valor(const std::string& chave, const std::string& ficheiro) {
  // A value that fills the buffer may have been cut: read again with more room.
  for (int32_t size = 1024;; size *= 4) {
    std::string buffer;
    const int32_t n =
        profile_.GetPrivateProfileString(std::string(kSeccaoLigacao), chave, "", buffer, size,
                                         ficheiro);
    // Buffers grow 1024, 4096, 16384, 65536, 262144, 1048576; a count of size-1 or more counts as
    // possibly cut, and at 1048576 the read is kept as is. The text ends at the first NUL.
    if (n < size - 1 || size >= (1 << 20)) return buffer.substr(0, buffer.find('\0'));
  }
}

Configuracao::Valores Configuracao::Ler(const std::string& ficheiro) {
  // An empty file name gives four empty values without reading anything.
  if (ficheiro.empty()) return {};
  return {Valor("Servidor", ficheiro), Valor("Empresa", ficheiro), Valor("User", ficheiro),
          Valor("Password", ficheiro)};
}

void Configuracao::Carregar(const std::string& ficheiro) {
  ficheiro_ = ficheiro;
  const Valores v = Ler(ficheiro_);
  servidor_ = v.servidor;
  baseDados_ = v.baseDados;
  utilizador_ = v.utilizador;
  password_ = v.password;
  // The driver is reported only with a callback, a file name and a non-blank server; the server
  // goes untrimmed, the driver trimmed, and a blank Controlador reports nothing.
  if (driverHeard_ && !ficheiro_.empty() && !text::Trim(servidor_).empty()) {
    const std::string controlador = text::Trim(Valor("Controlador", ficheiro_));
    if (!controlador.empty()) driverHeard_(servidor_, controlador);
  }
}

void Configuracao::Recarregar() {
  Carregar(ficheiro_);
  // Defaults are skipped when opcaoLeitura_ is set or no defaults file is known; a default server
  // filled in below never reaches the driver callback.
  if (opcaoLeitura_ || predefinicoes_.empty()) return;
  const Valores d = Ler(predefinicoes_);
  if (servidor_.empty()) servidor_ = d.servidor;
  if (baseDados_.empty()) baseDados_ = d.baseDados;
  // User and password come from the defaults together, and only when the file left the user empty
  // and the defaults name one, so a password never pairs with another file's user.
  if (utilizador_.empty() && !d.utilizador.empty()) {
    utilizador_ = d.utilizador;
    password_ = d.password;
  }
}

}  // namespace tarvonel::dataaccess
