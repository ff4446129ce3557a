// CrystalReportSort: sorts texts in place by UTF-16 code units and tells
// where each sorted text stood before. Puts report parameters in the order
// of their prompts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvonel {

class CrystalReportSort {
 public:
  // Sorts `Lista` ascending, case-sensitive. `Indices[j]` receives the
  // position that the text now at j held before. An exchange sort: equal
  // texts do not keep their order. Error 9 when `Indices` is shorter than
  // `Lista`, 6 when the list has 32768 or more elements (16-bit positions).
  void OrdenaTextos(std::vector<std::string>& Lista, std::vector<int32_t>& Indices);

 private:
  struct Registo {
    int16_t posicao = 0;
    std::u16string chave;
    std::string texto;
  };
  void pOrdenar();
  void pTrocar(size_t a, size_t b);

  std::vector<Registo> trabalho_;
};

}  // namespace tarvonel
