// Benchmark of the psi-shift search against a measured scan at a fine step: 1E5 and 1E6 steps
// per degree over one degree, a measured value every 0.01 degree (as a diffractometer counts).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scans/scan_statistics.h"

namespace {

using namespace korva::scans;

void BM_PsiShiftSearch(benchmark::State& state) {
  const auto zsw = static_cast<float>(state.range(0));
  const ScanGrid grid{176.0f, 177.0f, zsw, static_cast<std::int32_t>(zsw)};
  std::vector<float> aint(grid.size()), aintm(grid.size(), kNoValue);
  const std::size_t every = static_cast<std::size_t>(zsw / 100.0f);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    aint[i] = 10.0f + 5.0f * std::sin(static_cast<float>(i) / zsw * 40.0f);
    if (i % every == 0) aintm[i] = 12.0f + 5.0f * std::sin(static_cast<float>(i) / zsw * 40.0f + 0.2f);
  }
  for (auto _ : state) benchmark::DoNotOptimize(best_psi_shift(grid, aintm, 17.0f, aint, 15.0f));
  state.counters["measured_steps"] = static_cast<double>(grid.size() / every);
}
BENCHMARK(BM_PsiShiftSearch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
