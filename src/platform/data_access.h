// The data-access component: company connection, settings reader, folders
// and files. Every use of the reader, the folder and the file services makes
// a new object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/object.h"
#include "platform/recordset.h"

namespace tarvonel {

class DaLigacao : public Object {
 public:
  // Opens the connection described by an OLE DB connection string. False,
  // without an error, when the server refuses or cannot be reached.
  virtual bool Abrir(const std::string& connectionString) = 0;
  // Logon values of the last successful open.
  virtual std::string Servidor() = 0;
  virtual std::string BaseDados() = 0;
  virtual std::string Utilizador() = 0;
  virtual std::string Password() = 0;
  virtual void Fechar() = 0;
  // Runs `consulta` and leaves `rs` open on its result. `comando` is an
  // optional command name (empty here); `emLeitura` and `opcoes` are the
  // component's read-only flag and options.
  virtual void ExecutarConsulta(const std::string& comando, const std::string& consulta,
                                RecordsetPtr& rs, bool emLeitura, int32_t opcoes) = 0;
  // Why the last Abrir answered false, for the host to show or log; never
  // holds the password. Empty when the component keeps no reason.
  virtual std::string Motivo() { return {}; }
};

class DaConfiguracao : public Object {
 public:
  // Loads the connection values of a settings file.
  virtual void Carregar(const std::string& ficheiro) = 0;
  virtual std::string Servidor() = 0;
  virtual std::string BaseDados() = 0;
  virtual std::string Utilizador() = 0;
  virtual std::string Password() = 0;
  virtual void OpcaoLeitura(bool valor) = 0;
  // Reads the values again under the current OpcaoLeitura.
  virtual void Recarregar() = 0;
};

class DaPastas : public Object {
 public:
  // The component's common folder, without a trailing separator.
  virtual std::string PastaComum() = 0;
};

class DaFicheiros : public Object {
 public:
  virtual bool ExistePasta(const std::string& pasta) = 0;
};

// Makes the component's objects.
class DataAccess {
 public:
  virtual ~DataAccess() = default;
  virtual std::shared_ptr<DaLigacao> NovaLigacao() = 0;
  virtual std::shared_ptr<DaConfiguracao> NovaConfiguracao() = 0;
  virtual std::shared_ptr<DaPastas> NovasPastas() = 0;
  virtual std::shared_ptr<DaFicheiros> NovosFicheiros() = 0;
};

}  // namespace tarvonel
