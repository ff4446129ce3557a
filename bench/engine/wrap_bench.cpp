// Wrapping a text in a narrow growing field with the real fonts: a word
// without a blank of 1000 to 64 000 letters, beside the same letters in words
// of five, its peer. The time per letter stays flat as the word grows.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/layout/layout.h"
#include "engine/paint/text_shaping.h"

namespace tarvonel::engine {
namespace {

std::string Letters(size_t n, bool blanks) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += blanks && i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
  return s;
}

void Wrap(benchmark::State& state, bool blanks) {
  const std::string text = Letters(static_cast<size_t>(state.range(0)), blanks);
  size_t lines = 0;
  for (auto _ : state) {
    ShapedFontMetrics metrics;  // measured afresh: no widths kept from the last run
    lines = WrapText(metrics, FontStyle{}, text, 600).size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["per_letter"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_WrapOneLongWord(benchmark::State& state) { Wrap(state, false); }
void BM_WrapWordsOfFive(benchmark::State& state) { Wrap(state, true); }
BENCHMARK(BM_WrapOneLongWord)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrapWordsOfFive)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvonel::engine
BENCHMARK_MAIN();
