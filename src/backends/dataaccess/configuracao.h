// The settings reader: the connection values of a per-company settings file,
// section "Ligação", keys "Servidor", "Empresa", "User", "Password", and
// "Controlador", the company's own ODBC driver, which is handed to the
// component so every connection to that server uses it.
//
// OpcaoLeitura says where Recarregar reads: true (the default) reads the
// loaded file again, so an edited file is seen; false reads it again and then
// fills the values still empty from the component's machine-wide defaults
// file (same section and keys). When the user comes from the defaults, so
// does the password, since a password belongs to its user.
#pragma once

#include <functional>
#include <string>

#include "platform/data_access.h"

namespace tarvonel {
class ProfileStrings;
}

namespace tarvonel::dataaccess {

inline constexpr char kSeccaoLigacao[] = "Ligação";

class Configuracao : public DaConfiguracao {
 public:
  // The company's own ODBC driver ("Controlador") for its server, heard
  // whenever a settings file that names one is read.
  using DriverHeard = std::function<void(const std::string& servidor, const std::string& controlador)>;

  // `predefinicoes` is the defaults file; empty for none.
  Configuracao(ProfileStrings& profile, std::string predefinicoes, DriverHeard driverHeard = {});

  // Reads the values; a missing file, section or key leaves them empty.
  void Carregar(const std::string& ficheiro) override;
  std::string Servidor() override { return servidor_; }
  std::string BaseDados() override { return baseDados_; }
  std::string Utilizador() override { return utilizador_; }
  std::string Password() override { return password_; }
  void OpcaoLeitura(bool valor) override { opcaoLeitura_ = valor; }
  void Recarregar() override;

 private:
  struct Valores {
    std::string servidor, baseDados, utilizador, password;
  };
  Valores Ler(const std::string& ficheiro);
  std::string Valor(const std::string& chave, const std::string& ficheiro);

  ProfileStrings& profile_;
  std::string predefinicoes_;
  DriverHeard driverHeard_;
  std::string ficheiro_;
  bool opcaoLeitura_ = true;
  std::string servidor_, baseDados_, utilizador_, password_;
};

}  // namespace tarvonel::dataaccess
