// Solucao: the object the host drives. It keeps the host context, connects
// to the company database through the data-access component and publishes
// the connection in DalComandos.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/host_bool.h"
#include "core/variant.h"
#include "platform/data_access.h"
#include "platform/platform.h"

namespace tarvonel {

class Solucao {
 public:
  explicit Solucao(const Platform& platform);
  ~Solucao();
  Solucao(const Solucao&) = delete;
  Solucao& operator=(const Solucao&) = delete;

  // Keeps the company and the host window, then connects. True when the
  // company connection is open.
  HostBool OnAppEntrar(Variant& vPai, std::string sEmpresa, std::string sUserLogin);
  void OnAppSair();
  // True when the plug-in may stay active for `sEmpresa`.
  HostBool ConnectionValidate(std::string sEmpresa, std::string sUserLogin);
  // An operation raised in the sales-document view; 2001 prints the label
  // of the document's customer (oApi.Cab.Terceiro). Others do nothing.
  void OnVistaVendasOperacao(Variant& oApi, Variant& vEmpresa, Variant& vUtilizador,
                             Variant& vOperacao);

  // The connection string for the given values. Values that could change the
  // string's meaning are quoted; plain ones stand as they are.
  static std::string pStringLigacao(const std::string& provider, const std::string& dataProvider,
                                    const std::string& servidor, const std::string& baseDados,
                                    const std::string& utilizador, const std::string& password);

  // The company's settings file: "BELMOR.<empresa>" in "obrane" under the
  // component's common folder, or in the plug-in's folder when that is missing.
  static std::string CaminhoFicheiroIni(const Platform& platform, const std::string& empresa);

  // For the label operation and for tests.
  const std::string& FicheiroIni() const { return mFicheiroIni; }
  int32_t JanelaPai() const { return mJanelaPai; }

 private:
  bool pLigarServidor();
  bool pDesligarServidor();
  void pCaminhoConfiguracao();
  bool pAbrirLigacao();
  bool pFecharLigacao();
  void pCompatibilizarBaseDados();
  void pImprimirEtiquetaCliente(const std::string& codigoCliente);

  Platform platform_;
  std::shared_ptr<DaLigacao> mLigacao;
  std::string mServidor;
  std::string mBaseDados;
  std::string mUtilizador;
  std::string mPassword;
  std::string mEmpresa;
  int32_t mJanelaPai = 0;
  std::string mFicheiroIni;
};

}  // namespace tarvonel
