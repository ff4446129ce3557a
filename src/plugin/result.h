// Result: the published record describing an operation's outcome. Nothing in
// the plug-in fills one; it belongs to the library's interface for clients.
#pragma once

#include <cstdint>
#include <string>

namespace tarvonel {

enum EnumResult : int32_t {
  Sucesso = 0,
  Erro = 1,
  Aviso = 2,
};

class Result {
 public:
  // Dispatch ids of the interface members.
  static constexpr int32_t kDispIdMensagem = 0x68030002;
  static constexpr int32_t kDispIdTipo = 0x68030001;
  static constexpr int32_t kDispIdErroNum = 0x68030000;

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
