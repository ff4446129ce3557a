/*
 * Exposes Solucao to C callers: an opaque handle wraps one Solucao built from the host's platform
 * table, and each exported function forwards to it. Every entry point checks the handle for null,
 * turns null strings into empty text and null variants into empty Variants, and catches every
 * exception so none crosses the C boundary; functions with an answer then return kHostFalse.
 */
#include "tarvonel/entry.h"

#include "core/variant.h"
#include "plugin/solucao.h"

struct tarvonel_solucao {
  explicit tarvonel_solucao(const tarvonel::Platform& platform) : solucao(platform) {}
  tarvonel::Solucao solucao;
};

namespace {
const char* OrEmpty(const char* s) { return s ? s : ""; }
}  // namespace

extern "C" {

int32_t tarvonel_entry_version(void) { return TARVONEL_ENTRY_VERSION; }

tarvonel_solucao* tarvonel_solucao_create(const tarvonel_platform* platform) {
  // A null platform table gives a null handle rather than a dereference.
  if (platform == nullptr) return nullptr;
  try {
    // Construction asks the data-access component for a connection and can throw; any exception
    // becomes a null handle.
    return new tarvonel_solucao(*platform);
  } catch (...) {
    return nullptr;
  }
}

void tarvonel_solucao_destroy(tarvonel_solucao* solucao) { delete solucao; }

int16_t tarvonel_on_app_entrar(tarvonel_solucao* solucao, tarvonel_variant* vPai,
                               const char* sEmpresa, const char* sUserLogin) {
  if (solucao == nullptr) return tarvonel::kHostFalse;
  try {
    tarvonel::Variant empty;
    // OnAppEntrar takes a non-const Variant&, so a null vPai binds to a local empty Variant that
    // lives through the call.
    return solucao->solucao.OnAppEntrar(vPai ? *vPai : empty, OrEmpty(sEmpresa),
                                        OrEmpty(sUserLogin));
  } catch (...) {
    return tarvonel::kHostFalse;
  }
}

void tarvonel_on_app_sair(tarvonel_solucao* solucao) {
  if (solucao == nullptr) return;
  try {
    solucao->solucao.OnAppSair();
  } catch (...) {
  }
}

void tarvonel_on_vista_vendas_operacao(tarvonel_solucao* solucao, tarvonel_variant* oApi,
                                       tarvonel_variant* vEmpresa, tarvonel_variant* vUtilizador,
                                       tarvonel_variant* vOperacao) {
  if (solucao == nullptr) return;
  try {
    // One empty Variant for each argument, so null arguments never share an object.
    tarvonel::Variant none[4];
    solucao->solucao.OnVistaVendasOperacao(oApi ? *oApi : none[0], vEmpresa ? *vEmpresa : none[1],
                                           vUtilizador ? *vUtilizador : none[2],
                                           vOperacao ? *vOperacao : none[3]);
  } catch (...) {
  }
}

int16_t tarvonel_connection_validate(tarvonel_solucao* solucao, const char* sEmpresa,
                                     const char* sUserLogin) {
  if (solucao == nullptr) return tarvonel::kHostFalse;
  try {
    return solucao->solucao.ConnectionValidate(OrEmpty(sEmpresa), OrEmpty(sUserLogin));
  } catch (...) {
    return tarvonel::kHostFalse;
  }
}

}  // extern "C"
