/* Result: the record the plug-in's library publishes for its clients to
 * describe an operation's outcome (a message, a kind and an error number),
 * and the enumeration of its kinds. Nothing in the plug-in fills one. The
 * dispatch ids are those of the members of its interface _Result. */
#ifndef TARVONEL_RESULT_H
#define TARVONEL_RESULT_H

#include <stdint.h>

#include "tarvonel/entry.h"

#define TARVONEL_RESULT_DISPID_MENSAGEM 0x68030002
#define TARVONEL_RESULT_DISPID_TIPO 0x68030001
#define TARVONEL_RESULT_DISPID_ERRONUM 0x68030000

#ifdef __cplusplus
extern "C" {
#endif

/* EnumResult */
enum { TARVONEL_SUCESSO = 0, TARVONEL_ERRO = 1, TARVONEL_AVISO = 2 };

/* The creatable class Result of the plug-in's library (exported by
 * libtarvonel.so beside the entry points). A new one holds an empty
 * Mensagem, Tipo Sucesso and ErroNum 0. Writes store the value unchanged;
 * Tipo takes any 32-bit value. */
typedef struct tarvonel_result tarvonel_result;
TARVONEL_API tarvonel_result* tarvonel_result_create(void);
TARVONEL_API void tarvonel_result_destroy(tarvonel_result* result);
/* The text stays valid until the next write of Mensagem or the destruction. */
TARVONEL_API const char* tarvonel_result_get_mensagem(const tarvonel_result* result);
TARVONEL_API void tarvonel_result_set_mensagem(tarvonel_result* result, const char* value);
TARVONEL_API int32_t tarvonel_result_get_tipo(const tarvonel_result* result);
TARVONEL_API void tarvonel_result_set_tipo(tarvonel_result* result, int32_t value);
TARVONEL_API int32_t tarvonel_result_get_erronum(const tarvonel_result* result);
TARVONEL_API void tarvonel_result_set_erronum(tarvonel_result* result, int32_t value);

#ifdef __cplusplus
}

#include <string>

namespace tarvonel {

enum EnumResult : int32_t {
  Sucesso = TARVONEL_SUCESSO,
  Erro = TARVONEL_ERRO,
  Aviso = TARVONEL_AVISO,
};

// The same record as a value type for C++ clients.
class Result {
 public:
  static constexpr int32_t kDispIdMensagem = TARVONEL_RESULT_DISPID_MENSAGEM;
  static constexpr int32_t kDispIdTipo = TARVONEL_RESULT_DISPID_TIPO;
  static constexpr int32_t kDispIdErroNum = TARVONEL_RESULT_DISPID_ERRONUM;

  void SetMensagem(const std::string& value) { mensagem_ = value; }
  const std::string& Mensagem() const { return mensagem_; }
  // Any 32-bit value is stored, also outside EnumResult.
  void SetTipo(const int32_t& value) { tipo_ = value; }
  int32_t Tipo() const { return tipo_; }
  void SetErroNum(const int32_t& value) { erroNum_ = value; }
  int32_t ErroNum() const { return erroNum_; }

 private:
  std::string mensagem_;
  int32_t tipo_ = Sucesso;
  int32_t erroNum_ = 0;
};

}  // namespace tarvonel
#endif

#endif
