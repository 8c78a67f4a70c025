// Benchmark of the energy scan at one azimuth beside the psi-energy map of the same energies
// (the scan's goal: about the map's time), and of the glitch azimuth scan of a Si 1 1 1
// monochromator (all cores).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/energy_map.h"
#include "api/energy_scan.h"
#include "api/glitches.h"
#include "api/model.h"

namespace {

using namespace korva;

// YIG 8 8 2 with synchrotron radiation (examples/yig_noscan.inp, its radiation line replaced).
api::Model yig() {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/examples/yig_noscan.inp");
  std::stringstream s;
  s << f.rdbuf();
  std::istringstream in(s.str());
  std::string out, line;
  for (int i = 0; std::getline(in, line); ++i) out += (i == 3 ? std::string("2 1.7  5.43 1 1 1 58.19") : line) + "\n";
  return api::Model::from_text(out, std::string(KORVA_SOURCE_DIR) + "/examples");
}

void BM_EnergyScanYig(benchmark::State& state) {
  const api::Model m = yig();
  api::EnergyScanOptions o;
  o.psi = -24;
  o.kev_from = 6.9;
  o.kev_to = 7.3;
  o.kev_step = 0.4 / double(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(api::energy_scan(m, o).intensity.size());
}

void BM_EnergyMapYig(benchmark::State& state) {
  const api::Model m = yig();
  api::MapOptions o;
  o.kev_from = 6.9;
  o.kev_to = 7.3;
  o.kev_step = 0.4 / double(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(api::energy_map(m, o).map.points());
}

void BM_GlitchAzimuthScan(benchmark::State& state) {
  api::GlitchOptions o;
  o.kev_from = 5;
  o.kev_to = 25;
  o.kev_step = 0.01;
  o.scan_azimuth = std::array<double, 3>{0, 120, 120.0 / double(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(api::glitches(o).scan->lines.size());
}

}  // namespace

BENCHMARK(BM_EnergyScanYig)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnergyMapYig)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlitchAzimuthScan)->Arg(1200)->Iterations(3)->Unit(benchmark::kMillisecond);
