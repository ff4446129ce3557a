/*
 * Sorts a list of texts in place by their UTF-16 keys and tells, for each sorted slot, which slot
 * the text came from. OrdenaTextos copies every text, its key and its position into the member
 * vector trabalho_. pOrdenar orders that vector with pairwise exchanges through pTrocar. The
 * results are then copied back into Lista and Indices, and the vector is emptied again.
 */
#include "report/crystal_report_sort.h"

#include <utility>

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {

void CrystalReportSort::OrdenaTextos(std::vector<std::string>& Lista,
                                     std::vector<int32_t>& Indices) {
  // Positions and counters are 16-bit: the last index must stay below 32767.
  if (Lista.size() >= 32768) Raise(err::kOverflow);
  // Both checks come before trabalho_ is filled.
  if (Indices.size() < Lista.size()) Raise(err::kSubscriptOutOfRange);
  trabalho_.assign(Lista.size(), Registo{});
  for (size_t j = 0; j < Lista.size(); ++j) {
    trabalho_[j].posicao = static_cast<int16_t>(j);
    trabalho_[j].chave = text::ToUtf16(Lista[j]);
    trabalho_[j].texto = Lista[j];
  }
  pOrdenar();
  for (size_t j = 0; j < Lista.size(); ++j) {
    Lista[j] = std::move(trabalho_[j].texto);
    // Only the first Lista.size() entries are written; any further entries of Indices keep their
    // old values.
    Indices[j] = trabalho_[j].posicao;
  }
  trabalho_.clear();
}

void CrystalReportSort::pOrdenar() {
  if (trabalho_.empty()) return;
  const size_t ultimo = trabalho_.size() - 1;
  // Each pass leaves the smallest remaining key at i: keys "b","a","c" swap at i=0,k=1, giving
  // "a","b","c" with positions 1,0,2.
  for (size_t i = 0; i < ultimo; ++i) {
    for (size_t k = i + 1; k <= ultimo; ++k) {
      // std::u16string compares by code units, as a binary string comparison does.
      if (trabalho_[i].chave > trabalho_[k].chave) pTrocar(i, k);
    }
  }
}

void CrystalReportSort::pTrocar(size_t a, size_t b) {
  Registo temporario = std::move(trabalho_[a]);
  trabalho_[a] = std::move(trabalho_[b]);
  trabalho_[b] = std::move(temporario);
}

}  // namespace tarvonel
