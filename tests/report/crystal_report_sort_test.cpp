/*
 * Checks CrystalReportSort::OrdenaTextos, which sorts a vector of strings in place and fills a
 * parallel vector with the index each entry held before the sort. The first test runs a table of
 * cases. Each case gives the input, the expected order and the expected former positions, so that
 * entry k of posicoes names where the text now at k used to be. The second test expects Error
 * exceptions, one for a position vector shorter than the list and one for an overlong list.
 */
#include "report/crystal_report_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace tarvonel {
namespace {

struct SortCase {
  std::vector<std::string> lista;
  std::vector<std::string> ordenada;
  std::vector<int32_t> posicoes;
};

TEST(CrystalReportSortTest, SortsByUtf16CodeUnitsAndReportsFormerPositions) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: surrogates D83D DE00
  const std::string tilde = "\xEF\xBD\x9E";      // U+FF5E, above the surrogates
  const SortCase cases[] = {
      {{"", "02Fim", "01Inicio"}, {"", "01Inicio", "02Fim"}, {0, 2, 1}},
      {{"", "b", "B", "a"}, {"", "B", "a", "b"}, {0, 2, 3, 1}},
      // Equal texts: the exchange sort carries the first B past the second.
      {{"B", "B", "A"}, {"A", "B", "B"}, {2, 1, 0}},
      {{"", "x", ""}, {"", "", "x"}, {0, 2, 1}},
      {{"z"}, {"z"}, {0}},
      {{"", "a", " ", "1", "A"}, {"", " ", "1", "A", "a"}, {0, 2, 3, 4, 1}},
      // By code units, not code points or bytes: the emoji comes first.
      {{"", tilde, emoji}, {"", emoji, tilde}, {0, 2, 1}},
      {{"", "\xC3\x81gua", "bola"}, {"", "bola", "\xC3\x81gua"}, {0, 2, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lista = c.lista;
    // Every position starts at -1, so a slot the sort fails to write shows up as -1 in the
    // comparison.
    std::vector<int32_t> posicoes(lista.size(), -1);
    // Case two traced: "B" comes before "a", which comes before "b", so the new order takes the
    // former indices 2, 3 and 1, and the empty text stays at 0.
    CrystalReportSort().OrdenaTextos(lista, posicoes);
    EXPECT_EQ(lista, c.ordenada);
    EXPECT_EQ(posicoes, c.posicoes);
  }
}

TEST(CrystalReportSortTest, BoundsAndOverflowErrorsLeaveTheListAlone) {
  std::vector<std::string> lista{"b", "a"};
  // One position slot for two texts, which is expected to raise kSubscriptOutOfRange.
  std::vector<int32_t> curto(1);
  try {
    CrystalReportSort().OrdenaTextos(lista, curto);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kSubscriptOutOfRange);
  }
  // The list must still be in its input order after the failed call, so the check happens before
  // anything moves.
  EXPECT_EQ(lista, (std::vector<std::string>{"b", "a"}));

  // A list of 32768 texts with a matching position vector is expected to raise kOverflow rather
  // than sort.
  std::vector<std::string> longa(32768, "x");
  std::vector<int32_t> posicoes(32768);
  try {
    CrystalReportSort().OrdenaTextos(longa, posicoes);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kOverflow);
  }
}

}  // namespace
}  // namespace tarvonel
