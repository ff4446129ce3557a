// One barcode symbol encoded and fitted into its box, per symbology: what a
// label with a barcode adds to its layout.
#include <benchmark/benchmark.h>

#include "engine/paint/barcode.h"

namespace tarvonel::engine {
namespace {

struct Sample {
  Symbology symbology;
  const char* value;
};

const Sample kSamples[] = {
    {Symbology::Ean13, "950110153000"},     {Symbology::Ean8, "9501101"},
    {Symbology::UpcA, "03600029145"},       {Symbology::Code39, "C0001-39"},
    {Symbology::Code128, "C0001"},          {Symbology::Gs1_128, "(01)09501101530003(10)LOTE7"},
    {Symbology::Itf14, "1540014128876"},    {Symbology::DataMatrix, "Tarvonel C0001"},
    {Symbology::Pdf417, "Tarvonel C0001"},  {Symbology::QrCode, "https://exemplo.pt/c?id=C0001"},
};

void BM_EncodeBarcode(benchmark::State& state) {
  const Sample& s = kSamples[state.range(0)];
  state.SetLabel(SymbologyName(s.symbology));
  size_t bars = 0;
  for (auto _ : state) {
    const BarcodeSymbol symbol = EncodeBarcode(s.symbology, s.value, 3400, 850, true, 170);
    bars = symbol.bars.size();
    benchmark::DoNotOptimize(bars);
  }
  state.counters["rectangles"] = static_cast<double>(bars);
}
BENCHMARK(BM_EncodeBarcode)->DenseRange(0, std::size(kSamples) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvonel::engine
BENCHMARK_MAIN();
