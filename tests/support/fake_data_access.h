// A scriptable data-access component that records every call in a CallLog.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/connection_string.h"
#include "core/error.h"
#include "platform/data_access.h"
#include "support/call_log.h"

namespace tarvonel::testing {

// Logon values, filled in by a fake connection from its string or by the settings reader from the
// script.
struct FakeConnectionValues {
  std::string servidor, baseDados, utilizador, password;
};

// Shared script of the fake component: what the settings reader returns,
// whether opens succeed, which folders exist.
struct FakeDataAccessScript {
  // When null, no call is recorded.
  CallLog* log = nullptr;
  std::string pastaComum = "/common";
  std::map<std::string, bool> pastas;  // folder -> exists (missing: false)
  // Values Carregar loads, by file path; and after Recarregar.
  std::map<std::string, FakeConnectionValues> ficheiros;
  std::map<std::string, FakeConnectionValues> recarregados;
  // abrirThrows is checked before abrirAnswer, so it wins when both are set. A false answer leaves
  // the connection closed and its string unchanged.
  bool abrirAnswer = true;
  bool abrirThrows = false;
  bool fecharThrows = false;
  bool carregarThrows = false;
  // Answers ExecutarConsulta: the recordset to leave, or an error to raise.
  std::function<RecordsetPtr(const std::string& consulta)> consulta;
};

class FakeLigacao : public DaLigacao {
 public:
  FakeLigacao(FakeDataAccessScript& script, int id) : script_(script), id_(id) {}

  // The call is logged before any outcome, so raised and refused opens still appear. Values come
  // from the Data Source, Initial Catalog, User Id and Password keys, blank when a key is absent,
  // and they stay as they were if the string does not parse.
  bool Abrir(const std::string& s) override {
    Log("Abrir(" + s + ")");
    if (script_.abrirThrows) Raise(3709, "A ligação não pôde ser usada", "DaLigacao");
    if (!script_.abrirAnswer) return false;
    open_ = true;
    connectionString = s;
    // The logon values of this connection, as the string names them.
    ConnectionString parsed;
    std::string reason;
    if (ConnectionString::Parse(s, parsed, reason)) {
      values.servidor = parsed.Find("Data Source").value_or("");
      values.baseDados = parsed.Find("Initial Catalog").value_or("");
      values.utilizador = parsed.Find("User Id").value_or("");
      values.password = parsed.Find("Password").value_or("");
    }
    return true;
  }
  // Unlike the settings reader's getters, these are not logged.
  std::string Servidor() override { return values.servidor; }
  std::string BaseDados() override { return values.baseDados; }
  std::string Utilizador() override { return values.utilizador; }
  std::string Password() override { return values.password; }
  // open_ clears before the scripted failure, so a close that raises still leaves IsOpen false.
  void Fechar() override {
    Log("Fechar");
    open_ = false;
    if (script_.fecharThrows) Raise(3704);
  }
  void ExecutarConsulta(const std::string& comando, const std::string& consulta, RecordsetPtr& rs,
                        bool emLeitura, int32_t opcoes) override {
    // Logged as command|query|True or False|options. With no consulta script set it raises 3709;
    // otherwise rs takes whatever the script returns.
    Log("ExecutarConsulta(" + comando + "|" + consulta + "|" + (emLeitura ? "True" : "False") +
        "|" + std::to_string(opcoes) + ")");
    if (!script_.consulta) Raise(3709, "Sem ligação", "DaLigacao");
    rs = script_.consulta(consulta);
  }

  bool IsOpen() const { return open_; }
  int Id() const { return id_; }
  std::string connectionString;
  FakeConnectionValues values;

 private:
  void Log(const std::string& s) {
    if (script_.log) script_.log->Add("Ligacao" + std::to_string(id_) + "." + s);
  }
  FakeDataAccessScript& script_;
  int id_;
  bool open_ = false;
};

class FakeConfiguracao : public DaConfiguracao {
 public:
  explicit FakeConfiguracao(FakeDataAccessScript& script) : script_(script) {}
  void Carregar(const std::string& f) override {
    Log("Carregar(" + f + ")");
    // Raising before storing keeps the previous file and values. A path absent from ficheiros
    // loads empty values.
    if (script_.carregarThrows) Raise(err::kFileNotFound, "DaConfiguracao");
    file_ = f;
    values_ = script_.ficheiros.count(f) ? script_.ficheiros[f] : FakeConnectionValues{};
  }
  std::string Servidor() override { Log("Servidor"); return values_.servidor; }
  std::string BaseDados() override { Log("BaseDados"); return values_.baseDados; }
  std::string Utilizador() override { Log("Utilizador"); return values_.utilizador; }
  std::string Password() override { Log("Password"); return values_.password; }
  void OpcaoLeitura(bool v) override { Log(std::string("OpcaoLeitura(") + (v ? "True" : "False") + ")"); }
  void Recarregar() override {
    Log("Recarregar");
    // Without a recarregados entry for the loaded file, the values stay as Carregar left them.
    if (script_.recarregados.count(file_)) values_ = script_.recarregados[file_];
  }

 private:
  void Log(const std::string& s) {
    if (script_.log) script_.log->Add("Configuracao." + s);
  }
  FakeDataAccessScript& script_;
  std::string file_;
  FakeConnectionValues values_;
};

// Every object it makes holds a reference to script, so this fake must outlive them.
class FakeDataAccess : public DataAccess {
 public:
  explicit FakeDataAccess(CallLog& log) { script.log = &log; }

  std::shared_ptr<DaLigacao> NovaLigacao() override {
    // Connection ids count up from 1 in creation order. last is weak, so it does not keep the
    // newest connection alive.
    auto l = std::make_shared<FakeLigacao>(script, ++ligacoes_);
    last = l;
    return l;
  }
  std::shared_ptr<DaConfiguracao> NovaConfiguracao() override {
    return std::make_shared<FakeConfiguracao>(script);
  }
  std::shared_ptr<DaPastas> NovasPastas() override { return std::make_shared<Pastas>(script); }
  std::shared_ptr<DaFicheiros> NovosFicheiros() override {
    return std::make_shared<Ficheiros>(script);
  }

  FakeDataAccessScript script;
  std::weak_ptr<FakeLigacao> last;  // the connection made last

 private:
  struct Pastas : DaPastas {
    explicit Pastas(FakeDataAccessScript& s) : script(s) {}
    std::string PastaComum() override { return script.pastaComum; }
    FakeDataAccessScript& script;
  };
  struct Ficheiros : DaFicheiros {
    explicit Ficheiros(FakeDataAccessScript& s) : script(s) {}
    bool ExistePasta(const std::string& p) override {
      if (script.log) script.log->Add("ExistePasta(" + p + ")");
      // count is tested first, so operator[] never inserts a folder; an unlisted folder answers
      // false.
      return script.pastas.count(p) && script.pastas[p];
    }
    FakeDataAccessScript& script;
  };
  int ligacoes_ = 0;
};

}  // namespace tarvonel::testing
