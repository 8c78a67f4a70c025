// Benchmarks of the multiple-diffraction engine: whole engine runs on the decks of bench/decks
// with the time of each stage beside its plain scalar form (bench/stage_ratio_bench.cpp), the
// scan accumulation also against a plain scalar exp loop, and the peak memory of each run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "stage_ratio_bench.h"
#include "machine_bench.h"
#include "scan_bench.h"
#include "structure_factor_bench.h"
#include "whole_run_bench.h"
#include "run/korva.h"
#include "textio/units.h"

namespace {

using namespace korva;

std::string deck_path(const std::string& name) {
  return std::string(KORVA_SOURCE_DIR) + "/bench/decks/" + name;
}

Clocks quiet_clocks() {
  return {[] { return CalendarTime{2024, 1, 1, 0, 0, 0}; }, [] { return 0.0; }};
}

// One whole run of the deck (report in memory); the engine's stages are timed by its stats.
struct EngineRun {
  EngineStats stats;
  bool ok = false;
  double seconds = 0;  // the engine's stages together
};

std::unique_ptr<EngineRun> run_deck(const std::string& name, int threads, bench::PeakMemory* memory = nullptr) {
  if (memory) *memory = bench::reset_peak_memory();
  auto r = std::make_unique<EngineRun>();
  std::ifstream file(deck_path(name));
  textio::UnitTable units;
  units.keep_files_in_memory();  // the page and the .cal stay in memory: the bench writes no files
  units.attach_input(15, std::make_unique<textio::StreamSource>(file));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunOptions options;
  options.threads = threads;
  options.deck_directory = "/tmp";
  options.engine_stats = &r->stats;
  const bool finished = korva::korva(units, quiet_clocks(), options).end() == korva::RunEnd::Finished;
  const std::string& report = static_cast<textio::StringOutput*>(units.output(16))->text();
  r->ok = finished && report.find("CPU-time") != std::string::npos &&
          report.find("to large") == std::string::npos;
  const auto& s = r->stats;
  r->seconds = s.search_s + s.structure_factor_s + s.intensity_s + s.scan_s + s.report_s;
  if (memory) bench::read_peak_memory(*memory);
  for (int unit : {15, 16, 7, 11, 12}) units.close(unit);
  return r;
}

// Seconds of a plain scalar loop of std::exp over n arguments.
double scalar_exp_seconds(std::int64_t n) {
  auto t0 = std::chrono::steady_clock::now();
  float sum = 0, x = -3.0f;
  for (std::int64_t i = 0; i < n; ++i) {
    sum += std::exp(-0.5f * x * x);
    x += 1.0e-6f;
    if (x > 3.0f) x = -3.0f;
  }
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A stage's time beside its plain form: seconds of both and their ratio.
void stage_line(const char* stage, double seconds, double plain_s, const std::string& note) {
  if (plain_s > 0)
    std::printf("  %-32s: %8.3f s  plain %8.3f s  ratio %7.4f  (%s)\n", stage, seconds, plain_s, seconds / plain_s,
                note.c_str());
  else
    std::printf("  %-32s: %8.3f s\n", stage, seconds);
}

std::string format(const char* fmt, double a, double b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

void report_deck(const std::string& name, int threads, const bench::PlainStages& plain) {
  bench::PeakMemory memory;
  auto r = run_deck(name, threads, &memory);
  const auto& s = r->stats;
  std::printf("\n%s, %s: %s\n", name.c_str(), threads == 1 ? "one thread" : "all threads",
              r->ok ? "complete" : "ENDED EARLY");
  std::printf("  events (nevents, all passes)    : %lld (%lld pairs, %lld structure factors)\n",
              static_cast<long long>(s.events), static_cast<long long>(s.pairs),
              static_cast<long long>(s.reflections));
  std::printf("  events added to the scan        : %lld\n", static_cast<long long>(s.scan_events));
  std::printf("  steps                           : %lld\n", static_cast<long long>(s.steps));
  std::printf("  orbits (geometric sums computed): %lld\n", static_cast<long long>(s.representatives));
  std::printf("  (every stage in thread-seconds, summed over the threads; each plain form on one thread,\n"
              "   timed on the sample named and scaled to the run's count)\n");
  const std::int64_t event_steps = s.scan_events * s.steps;
  const bool p = plain.ok;
  const double search_p = p ? plain.search_s : 0;
  const double sf_p = p ? 1e-6 * plain.sf_us * static_cast<double>(s.reflections) : 0;
  const double intensity_p = p ? 1e-6 * plain.intensity_us * static_cast<double>(s.pairs) : 0;
  const double scan_p = p ? 1e-9 * plain.scan_ns * static_cast<double>(event_steps) : 0;
  stage_line("search", s.search_s, search_p,
             format("every triple, geometry and tests in double; %.3g of %.3g triples", plain.triples_sampled,
                    plain.triples) + (plain.same_pairs ? ", same pairs as the engine" : ", PAIRS DIFFER"));
  stage_line("structure factors", s.structure_factor_s, sf_p,
             format("plain summation, %.0f of them, %.3f us each", static_cast<double>(plain.sf_sampled), plain.sf_us));
  stage_line("intensities, list, profiles", s.intensity_s, intensity_p,
             format("per-event functions in a loop, %.0f pairs, %.3f us each",
                    static_cast<double>(plain.pairs_sampled), plain.intensity_us));
  stage_line("scan accumulation", s.scan_s, scan_p,
             format("scan_contribution, %.3g event-steps, %.3f ns each",
                    static_cast<double>(plain.event_steps_sampled), plain.scan_ns));
  if (event_steps > 0) {
    std::printf("  ns per event-step (scan)        : %8.4f\n", 1e9 * s.scan_s / event_steps);
    // The exp loop runs over at most 4e8 arguments and is scaled to all event-steps.
    const std::int64_t n = std::min<std::int64_t>(event_steps, 400000000);
    const double exp_s = scalar_exp_seconds(n) * static_cast<double>(event_steps) / n;
    std::printf("  scalar std::exp loop, same count: %8.3f s\n", exp_s);
    std::printf("  ratio scan / scalar exp         : %8.3f\n", s.scan_s / exp_s);
  }
  std::printf("  reports                         : %8.3f s (no plain form: the report writing itself)\n", s.report_s);
  stage_line("engine stages together", r->seconds, p ? search_p + sf_p + intensity_p + scan_p + s.report_s : 0,
             "plain forms together, reports as they are");
  std::printf("  peak memory of the run          : %8.1f MB (%.1f MB resident before it%s)\n", memory.peak_mb,
              memory.resident_before_mb, memory.since_reset ? "" : "; process peak, VmHWM not resettable");
  std::fflush(stdout);
}

void BM_EngineSilicon(benchmark::State& state) {
  for (auto _ : state) {
    auto r = run_deck("si222_full.inp", static_cast<int>(state.range(0)));
    state.counters["events"] = static_cast<double>(r->stats.scan_events);
    state.counters["scan_s"] = r->stats.scan_s;
  }
}
BENCHMARK(BM_EngineSilicon)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

void report_map_benchmarks();  // bench/map_bench.cpp
void report_fit_benchmarks();  // bench/fit_bench.cpp
void report_page_benchmarks();  // bench/page_bench.cpp
void report_dynamical_benchmarks();  // bench/dynamical_bench.cpp

int main(int argc, char** argv) {
  std::printf("KORVA-99 engine benchmarks (%u hardware threads)\n", std::thread::hardware_concurrency());
  // KORVA_BENCH_ONLY=sf,stages,scan,scaling,whole,threads,memory,map,fit,page,dynamical runs only the sections named.
  const char* only = std::getenv("KORVA_BENCH_ONLY");
  auto want = [only](const char* section) { return only == nullptr || std::strstr(only, section) != nullptr; };
  // Structure factors: the fast path beside the plain summation over the same reflections.
  if (want("sf")) {
    bench::report_structure_factors(deck_path("yig_full.inp"), 1.0);
    bench::report_p1_structure_factors(160, 0.5, deck_path("yig_full.inp"));
  }
  // Stages of the engine on one thread and on all, each beside its plain scalar form (timed once
  // per deck), the scan also against a scalar exp loop.
  if (want("stages"))
    for (const char* deck : {"si222_full.inp", "yig_full.inp", "large_cell_search.inp"}) {
      const bench::PlainStages plain = bench::plain_stages(deck_path(deck));
      report_deck(deck, 1, plain);
      report_deck(deck, 0, plain);
    }
  // Whole processes: the example deck against the numpy reading, threads, peak memory.
  if (want("whole")) bench::report_whole_runs(std::string(KORVA_SOURCE_DIR) + "/examples/yig.inp", 3);
  // The scan stage against a double-precision direct sum on every bench and example deck with a
  // scan, and the silicon full turn's window about psi 60.
  if (want("scan")) {
    for (const char* deck : {"si222_full.inp", "yig_full.inp", "si_cell_43.inp", "large_cell_search.inp"})
      bench::report_scan_checks(deck_path(deck));
    for (const char* deck : {"si222ag2.inp", "yig.inp", "yig_ops.inp", "si222_map.inp"})
      bench::report_scan_checks(std::string(KORVA_SOURCE_DIR) + "/examples/" + deck);
    bench::report_psi60_window(deck_path("si222_full.inp"));
  }
  // Whole processes on every thread count up to the machine's cores.
  if (want("scaling"))
    for (const char* deck : {"yig_full.inp", "si_cell_43.inp", "si222_full.inp"}) bench::report_thread_scaling(deck_path(deck), 3);
  if (want("threads")) {
    bench::report_machine_threads();
    bench::report_threads(deck_path("si222_full.inp"), 0.1);
    bench::report_threads(deck_path("si_cell_43.inp"));
  }
  // Memory that does not grow with the events (goal for si_cell_43.inp above: 100 MB): a search
  // near the default limit.
  if (want("memory")) bench::report_peak_memory(deck_path("near_limit.inp"), 300);
  if (want("map")) report_map_benchmarks();
  if (want("fit")) report_fit_benchmarks();
  if (want("page")) report_page_benchmarks();
  if (want("dynamical")) report_dynamical_benchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
