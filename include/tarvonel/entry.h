/* The plug-in library's entry points, found by a host with dlsym after
 * dlopen("libtarvonel.so"). The host hands the plug-in its facilities as a
 * tarvonel::Platform (see src/platform/platform.h); Booleans are the host's
 * 16-bit Boolean (-1 true, 0 false). No exception leaves these functions: an
 * entry that cannot run answers false or nullptr. */
#ifndef TARVONEL_ENTRY_H
#define TARVONEL_ENTRY_H

#include <stdint.h>

#if defined(TARVONEL_BUILDING_LIBRARY)
#define TARVONEL_API __attribute__((visibility("default")))
#else
#define TARVONEL_API
#endif

#ifdef __cplusplus
namespace tarvonel {
struct Platform;
class Variant;
}  // namespace tarvonel
typedef tarvonel::Platform tarvonel_platform;
typedef tarvonel::Variant tarvonel_variant;
extern "C" {
#else
typedef struct tarvonel_platform tarvonel_platform;
typedef struct tarvonel_variant tarvonel_variant;
#endif

typedef struct tarvonel_solucao tarvonel_solucao;

/* Version of this entry interface. */
#define TARVONEL_ENTRY_VERSION 1
TARVONEL_API int32_t tarvonel_entry_version(void);

/* Creates a Solucao over the host's platform, which must outlive it.
 * nullptr when it cannot be created. */
TARVONEL_API tarvonel_solucao* tarvonel_solucao_create(const tarvonel_platform* platform);
TARVONEL_API void tarvonel_solucao_destroy(tarvonel_solucao* solucao);

/* vPai: the host window handle as a variant (by reference). */
TARVONEL_API int16_t tarvonel_on_app_entrar(tarvonel_solucao* solucao, tarvonel_variant* vPai,
                                            const char* sEmpresa, const char* sUserLogin);
TARVONEL_API void tarvonel_on_app_sair(tarvonel_solucao* solucao);
/* oApi: the host's API object (a late-bound object read by member name);
 * vEmpresa, vUtilizador, vOperacao: variants, all by reference. */
TARVONEL_API void tarvonel_on_vista_vendas_operacao(tarvonel_solucao* solucao,
                                                    tarvonel_variant* oApi,
                                                    tarvonel_variant* vEmpresa,
                                                    tarvonel_variant* vUtilizador,
                                                    tarvonel_variant* vOperacao);
TARVONEL_API int16_t tarvonel_connection_validate(tarvonel_solucao* solucao, const char* sEmpresa,
                                                  const char* sUserLogin);

#ifdef __cplusplus
}
#endif

#endif
