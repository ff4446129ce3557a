// The creatable class Result, for C clients of the library.
#include "tarvonel/result.h"

#include <new>

struct tarvonel_result {
  tarvonel::Result result;
};

extern "C" {

// Allocation failure gives a null handle instead of an exception crossing into C.
tarvonel_result* tarvonel_result_create(void) { return new (std::nothrow) tarvonel_result(); }

void tarvonel_result_destroy(tarvonel_result* result) { delete result; }

const char* tarvonel_result_get_mensagem(const tarvonel_result* result) {
  // A null handle reads as empty text here, as Sucesso and 0 in the getters below; every setter
  // does nothing on null.
  return result ? result->result.Mensagem().c_str() : "";
}

void tarvonel_result_set_mensagem(tarvonel_result* result, const char* value) {
  if (!result) return;
  try {
    // A null text stores empty text; any exception from storing is swallowed so nothing unwinds
    // into C.
    result->result.SetMensagem(value ? value : "");
  } catch (...) {
  }
}

int32_t tarvonel_result_get_tipo(const tarvonel_result* result) {
  return result ? result->result.Tipo() : tarvonel::Sucesso;
}

void tarvonel_result_set_tipo(tarvonel_result* result, int32_t value) {
  if (result) result->result.SetTipo(value);
}

int32_t tarvonel_result_get_erronum(const tarvonel_result* result) {
  return result ? result->result.ErroNum() : 0;
}

void tarvonel_result_set_erronum(tarvonel_result* result, int32_t value) {
  if (result) result->result.SetErroNum(value);
}

}  // extern "C"
