/*
 * Drives the company connection through the host's life cycle: OnAppEntrar keeps the company and
 * the host window and connects, ConnectionValidate reconnects when the company changes, and
 * OnAppSair closes. Connecting finds the company's settings file, reads server, database, user and
 * password from it, builds the connection string, opens a new connection and only then publishes
 * it in DalComandos. Each host entry point traps its own errors, shows them in a message box and
 * answers kHostFalse where it has an answer.
 */
#include "plugin/solucao.h"

#include "core/connection_string.h"
#include "core/convert.h"
#include "core/regional.h"
#include "platform/messages.h"
#include "platform/module_info.h"
#include "plugin/dal_comandos.h"
#include "plugin/plugin_messages.h"

namespace tarvonel {
namespace {
constexpr char kTituloLigacao[] = "Ligação ao Servidor";
constexpr char kTituloValidacao[] = "Validação da ligação ao Servidor";
}  // namespace

Solucao::Solucao(const Platform& platform) : platform_(platform) {
  // A connection object exists from construction on, so closing works before any connect;
  // pAbrirLigacao replaces it.
  mLigacao = Need(platform_.dataAccess).NovaLigacao();
}

// mLigacao is released without an explicit close.
Solucao::~Solucao() = default;

HostBool Solucao::OnAppEntrar(Variant& vPai, std::string sEmpresa, std::string /*sUserLogin*/) {
  try {
    mEmpresa = std::move(sEmpresa);
    // The host window handle arrives as a Variant and is kept as a 32-bit value for parenting the
    // label viewer.
    mJanelaPai = CLng(vPai, Need(platform_.regional));
    return ToHostBool(pLigarServidor());
  } catch (...) {
    ShowPluginError(Need(platform_.messages), CurrentError(), "OnAppEntrar");
    return kHostFalse;
  }
}

HostBool Solucao::ConnectionValidate(std::string sEmpresa, std::string /*sUserLogin*/) {
  try {
    // The same company, compared exactly with letter case, keeps the current connection without
    // reconnecting or showing a message.
    if (sEmpresa == mEmpresa) return kHostTrue;
    mEmpresa = sEmpresa;
    // Closes before reconnecting; because only a successful open publishes, a failed open leaves
    // DalComandos holding the connection it held before.
    pDesligarServidor();
    if (pLigarServidor()) return kHostTrue;
    ShowPluginWarning(Need(platform_.messages),
                      "Erro. Não foi possivel estabelecer a ligação à empresa " + sEmpresa + "." +
                          "\r\n" + "A Solução vai ser desactivada.",
                      kTituloValidacao);
    return kHostFalse;
  } catch (...) {
    ShowPluginError(Need(platform_.messages), CurrentError(), kTituloValidacao);
    return kHostFalse;
  }
}

void Solucao::OnAppSair() {
  try {
    pDesligarServidor();
  } catch (...) {
    ShowPluginError(Need(platform_.messages), CurrentError(), "OnAppSair");
  }
}

bool Solucao::pLigarServidor() {
  try {
    pCaminhoConfiguracao();
    if (!pAbrirLigacao()) return false;
    // Published only after Abrir succeeds, so a failed connect leaves the published connection
    // unchanged.
    DalComandos::DefinirLigacao(mLigacao);
    pCompatibilizarBaseDados();
    return true;
  } catch (...) {
    ShowPluginError(Need(platform_.messages), CurrentError(), kTituloLigacao);
    return false;
  }
}

bool Solucao::pDesligarServidor() { return pFecharLigacao(); }

void Solucao::pCaminhoConfiguracao() { mFicheiroIni = CaminhoFicheiroIni(platform_, mEmpresa); }

std::string Solucao::CaminhoFicheiroIni(const Platform& platform, const std::string& empresa) {
  DataAccess& da = Need(platform.dataAccess);
  std::string pasta = da.NovasPastas()->PastaComum() + "/obrane";
  // Fallback when the common folder has no "obrane" subfolder. Example: empresa "DEMO" gives
  // "<common folder>/obrane/BELMOR.DEMO" when it exists, otherwise "<plug-in folder>/BELMOR.DEMO".
  if (!da.NovosFicheiros()->ExistePasta(pasta)) pasta = Need(platform.module).PluginFolder();
  return pasta + "/" + "BELMOR" + "." + empresa;
}

bool Solucao::pAbrirLigacao() {
  DataAccess& da = Need(platform_.dataAccess);
  // A new connection object for every attempt; the one it replaces is released without Fechar
  // being called.
  mLigacao = da.NovaLigacao();
  const auto configuracao = da.NovaConfiguracao();
  configuracao->Carregar(mFicheiroIni);
  auto lerValores = [&] {
    mServidor = configuracao->Servidor();
    mBaseDados = configuracao->BaseDados();
    mUtilizador = configuracao->Utilizador();
    mPassword = configuracao->Password();
  };
  lerValores();
  // When server, database or user is missing, the settings are reloaded with OpcaoLeitura(false)
  // and all four values are read again; only the password may stay empty without triggering this.
  if (mBaseDados.empty() || mServidor.empty() || mUtilizador.empty()) {
    configuracao->OpcaoLeitura(false);
    configuracao->Recarregar();
    lerValores();
  }
  const std::string ligacao =
      pStringLigacao("MSDataShape", "SQLOLEDB", mServidor, mBaseDados, mUtilizador, mPassword);
  return mLigacao->Abrir(ligacao);
}

std::string Solucao::pStringLigacao(const std::string& provider, const std::string& dataProvider,
                                    const std::string& servidor, const std::string& baseDados,
                                    const std::string& utilizador, const std::string& password) {
  auto q = QuoteConnectionValue;
  std::string s;
  if (provider.empty()) {
    s = "Provider=" + q(dataProvider) + ";Data Source=" + q(servidor) + ";Initial Catalog=" +
        q(baseDados);
  } else {
    s = "Provider=" + q(provider) + ";Data Provider=" + q(dataProvider) + ";Data Source=" +
        q(servidor) + ";Initial Catalog=" + q(baseDados);
  }
  // A user or a password gives SQL logon, both empty gives integrated security. Example: provider
  // "MSDataShape", data provider "SQLOLEDB", server "S", database "D", user "u", password "p" give
  // "Provider=MSDataShape;Data Provider=SQLOLEDB;Data Source=S;Initial Catalog=D;User
  // Id=u;Password=p; ".
  if (!utilizador.empty() || !password.empty()) {
    s += ";User Id=" + q(utilizador) + ";Password=" + q(password) + "; ";
  } else {
    s += ";Integrated Security=SSPI;";
  }
  return s;
}

bool Solucao::pFecharLigacao() {
  try {
    if (mLigacao) mLigacao->Fechar();
  } catch (...) {
    // Closing is best effort: the connection is dropped all the same.
  }
  // Runs even when Fechar throws, so after closing mLigacao is null and the answer is true in
  // every case.
  mLigacao.reset();
  return true;
}

// The company database needs no compatibility changes in this version.
void Solucao::pCompatibilizarBaseDados() {}

}  // namespace tarvonel
