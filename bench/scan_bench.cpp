// Benchmarks of the calculated scan and of the threads: per deck the event-steps summed directly
// and by expansion, the scan stage beside a double-precision direct sum of the same events (time,
// largest error), and whole processes on every thread count up to the machine's cores (speed-up,
// efficiency, CPU seconds, the same report and .cal on every count).
#include "scan_bench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "crystal/absorption.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "engine/engine.h"
#include "engine/scan_profile.h"
#include "run/deck.h"
#include "run/run_state.h"
#include "run/radiation.h"
#include "textio/units.h"
#include "whole_run_bench.h"

namespace korva::bench {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string load_average() {
  std::string text = slurp("/proc/loadavg");
  std::istringstream in(text);
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

// The run state of a deck as the run driver sets it up before the passes; null when the deck
// does not get that far.
struct DeckState {
  RunState d;
  std::unique_ptr<StructureFactorCalculator> calculator;
};

std::unique_ptr<DeckState> set_up(const std::string& deck_text) {
  auto s = std::make_unique<DeckState>();
  RunState& d = s->d;
  textio::StringOutput out;
  std::istringstream text(deck_text);
  textio::StreamSource source(text);
  DeckTrail trail;
  if (!read_deck_items_1_to_10(d, source, trail) || !read_deck_items_11_12(d, source, trail)) return nullptr;
  // The calculated scan for psia..psie at zsw steps per degree, as the run driver sizes it.
  d.scan.zsw = std::fabs(d.scan.zsw1);
  d.scan.nstep = static_cast<std::int32_t>(std::lround((d.scan.psie - d.scan.psia) * d.scan.zsw));
  if (d.scan.zsw1 <= 0 || d.scan.nstep < 0) return nullptr;
  d.aint.assign(static_cast<std::size_t>(d.scan.nstep) + 1, 0.0f);
  d.aintm.assign(static_cast<std::size_t>(d.scan.nstep) + 1, 1.0e20f);
  s->calculator = std::make_unique<StructureFactorCalculator>(d.symmetry, d.atoms, d.tables);
  if (!primary_setup(d, *s->calculator, out)) return nullptr;
  Sample& sample = d.sample;
  sample.mu = linear_absorption(d.tables, d.beam.alam1, d.metric.vol).mu;
  if (!dispersion_absent(d.tables))
    sample.mu = dispersion_absorption(d.beam.relam, s->calculator->compute(0, 0, 0, 0.0f).imaginary);
  sample.muer = sample.mu * sample.rkugel_cm;
  return s;
}

// The scan and its events as bench/scan_reading.py reads them: psia, zsw, nstep, nnn; the 32-bit
// scan; the count of events; per event its values, one event a line (see the reading).
void write_events(const std::string& file, const RunState& d, const std::vector<ScanEvent>& events) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (f == nullptr) return;
  std::fprintf(f, "%.9g %.9g %d %d\n", d.scan.psia, d.scan.zsw, d.scan.nstep, d.scan.nnn);
  for (float a : d.aint) std::fprintf(f, "%.9g ", a);
  std::fprintf(f, "\n%zu\n", events.size());
  for (const ScanEvent& e : events) {
    std::fprintf(f, "%.9g %d %d %.9g %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g", e.psi, e.centre, e.first, e.beta,
                 e.plateau, e.spike, e.peak, e.ikorva, e.iaufhe, e.nb, e.ip, e.phase, e.pint);
    for (const Flank* fl : {&e.inner, &e.outer})
      std::fprintf(f, " %.9g %.9g %.9g %.9g %.9g %.9g", fl->pvn, fl->ml, fl->mg, fl->w, fl->s, fl->c);
    std::fprintf(f, "\n");
  }
  std::fclose(f);
}

struct ScanCheck {
  bool ok = false;
  std::int64_t events = 0, steps = 0, sampled_steps = 0;
  double scan_s = 0;             // the engine's scan stage, one thread
  double reading_ns = 0;         // the double reading, per event-step
  double largest_rel = 0;        // largest |scan - reading| / |reading| over the steps sampled
  double largest_of_max = 0;     // largest |scan - reading| / max |reading|
  double psi_worst = 0;          // where the largest relative error lies, degrees
  double level = 0;              // the primary level the scan lies on (sum of Icalc of the passes)
  double largest_of_scan = 0;    // largest |scan - reading| / |level + reading|: of the scan as printed
  // The same events summed again on one thread with the expansion and directly (the reference
  // path): event-steps, times, largest error against the reading of the largest |value|.
  double direct_event_steps = 0, expanded_event_steps = 0;
  double expansion_s = 0, direct_s = 0;
  // The same events with their inner flanks planned for the expansion too (at the engine's
  // threshold of steps per box, and at every flank that can be): time, direct event-steps,
  // largest error of the largest |value|.
  double inner_s[2] = {}, inner_direct_event_steps[2] = {}, inner_of_max[2] = {};
  double expansion_of_max = 0, direct_of_max = 0, expansion_rel = 0, direct_rel = 0;
  bool same_as_run = true;  // the engine's scan is the re-summed expansion, bit for bit (a run of
                            // several passes rounds its scan at the end of each)
};

// Event-steps of [0, nstep] summed directly when the expansion takes the outer tails and the
// far parts of the inner flanks.
double direct_steps(const ScanGrid& grid, const ScanEvent& e) {
  auto span = [&](std::int32_t a, std::int32_t b) {
    return std::max(0, std::min(b, grid.nstep) - std::max(a, 0) + 1);
  };
  const double inner = e.x_begin <= e.x_end ? span(e.x_begin, e.x_end) : 0;
  if (e.tail_level < 0) return span(e.k_begin, e.k_end) - inner;
  return span(e.d_begin, e.d_end) - inner;
}

// One engine run of the deck on one thread with its scan events kept, then the double reading
// at every step (or at evenly spread steps, so that it sums at most kReadingEventSteps).
ScanCheck check_scan(const std::string& deck_text, const std::string& events_file = "") {
  constexpr double kReadingEventSteps = 1.5e8;
  ScanCheck c;
  auto s = set_up(deck_text);
  if (!s) return c;
  RunState& d = s->d;
  std::vector<ScanEvent> events;
  EngineStats stats;
  EngineOptions options;
  options.threads = 1;
  options.stats = &stats;
  options.scan_events = &events;
  const EngineInputs in{d.cell, d.metric, d.beam, d.sample, d.primary, d.scan, d.ub};
  d.engine = run_engine(in, *s->calculator, d.aint, options);
  c.ok = d.engine.outcome == EngineOutcome::Complete && !d.aint.empty();
  if (!c.ok) return c;
  c.events = static_cast<std::int64_t>(events.size());
  c.steps = static_cast<std::int64_t>(d.aint.size());
  c.scan_s = stats.scan_s;
  if (!events_file.empty()) write_events(events_file, d, events);
  const ScanGrid grid{d.scan.psia, d.scan.zsw, d.scan.nstep};
  const double per_step = std::max<double>(1, static_cast<double>(events.size()));
  const std::int64_t stride =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(per_step * c.steps / kReadingEventSteps)));
  std::vector<std::int32_t> ks;
  for (std::int64_t k = 0; k < c.steps; k += stride) ks.push_back(static_cast<std::int32_t>(k));
  if (ks.back() != c.steps - 1) ks.push_back(static_cast<std::int32_t>(c.steps - 1));
  c.sampled_steps = static_cast<std::int64_t>(ks.size());
  std::vector<double> reading(ks.size(), 0.0);
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < ks.size(); ++i) {
    const std::int32_t k = ks[i];
    const double psi = static_cast<double>(grid.psi(k));  // the step's psi as the scan holds it
    double sum = 0;
    for (const ScanEvent& e : events) sum += event_contribution_double(e, d.scan.nnn, k, psi);
    reading[i] = sum;
  }
  const double reading_s = std::chrono::duration<double>(Clock::now() - t0).count();
  // The kept events summed again, with the expansion and directly.
  std::vector<float> initial(d.aint.size(), 0.0f), expanded = initial, direct = initial;
  for (const ScanEvent& e : events) {
    c.direct_event_steps += direct_steps(grid, e);
    c.expanded_event_steps += static_cast<double>(expanded_steps(grid, e));
  }
  auto t1 = Clock::now();
  accumulate_scan(expanded, grid, events, d.scan.nnn, 1, {}, nullptr, true);
  c.expansion_s = std::chrono::duration<double>(Clock::now() - t1).count();
  t1 = Clock::now();
  accumulate_scan(direct, grid, events, d.scan.nnn, 1, {}, nullptr, false);
  c.direct_s = std::chrono::duration<double>(Clock::now() - t1).count();
  std::vector<float> inner_scan[2] = {initial, initial};
  for (int i = 0; i < 2; ++i) {
    std::vector<ScanEvent> planned = events;
    for (ScanEvent& e : planned) {
      plan_inner_flank(grid, d.scan.nnn, e, i == 0 ? kStepsPerInnerBox : 0);
      c.inner_direct_event_steps[i] += direct_steps(grid, e);
    }
    t1 = Clock::now();
    accumulate_scan(inner_scan[i], grid, planned, d.scan.nnn, 1, {}, nullptr, true);
    c.inner_s[i] = std::chrono::duration<double>(Clock::now() - t1).count();
  }
  c.reading_ns = 1e9 * reading_s / (per_step * static_cast<double>(ks.size()));
  c.level = d.engine.icalcsum;
  double top = 0;
  for (double v : reading) top = std::max(top, std::fabs(v));
  for (std::size_t i = 0; i < ks.size(); ++i) {
    const double err = std::fabs(static_cast<double>(d.aint[static_cast<std::size_t>(ks[i])]) - reading[i]);
    const double rel = reading[i] != 0 ? err / std::fabs(reading[i]) : (err > 0 ? 1.0 : 0.0);
    if (rel > c.largest_rel) {
      c.largest_rel = rel;
      c.psi_worst = grid.psi(ks[i]);
    }
    if (top > 0) c.largest_of_max = std::max(c.largest_of_max, err / top);
    const double printed = std::fabs(c.level + reading[i]);
    if (printed > 0) c.largest_of_scan = std::max(c.largest_of_scan, err / printed);
    const std::size_t k = static_cast<std::size_t>(ks[i]);
    for (int j = 0; j < 2; ++j)
      if (top > 0)
        c.inner_of_max[j] =
            std::max(c.inner_of_max[j], std::fabs(static_cast<double>(inner_scan[j][k]) - reading[i]) / top);
    const double e_exp = std::fabs(static_cast<double>(expanded[k]) - reading[i]);
    const double e_dir = std::fabs(static_cast<double>(direct[k]) - reading[i]);
    if (top > 0) {
      c.expansion_of_max = std::max(c.expansion_of_max, e_exp / top);
      c.direct_of_max = std::max(c.direct_of_max, e_dir / top);
    }
    if (reading[i] != 0) {
      c.expansion_rel = std::max(c.expansion_rel, e_exp / std::fabs(reading[i]));
      c.direct_rel = std::max(c.direct_rel, e_dir / std::fabs(reading[i]));
    }
  }
  c.same_as_run = std::equal(expanded.begin(), expanded.end(), d.aint.begin(), [](float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  });
  return c;
}

void print_scan_check(const std::string& name, const ScanCheck& c) {
  std::printf("\n%s: the scan stage against a double-precision direct sum of the same events\n", name.c_str());
  if (!c.ok) {
    std::printf("  the deck did not run to its scan\n");
    return;
  }
  const double event_steps = static_cast<double>(c.events) * static_cast<double>(c.steps);
  std::printf("  events x steps                  : %lld x %lld\n", static_cast<long long>(c.events),
              static_cast<long long>(c.steps));
  std::printf("  event-steps in all              : %.4g\n", event_steps);
  std::printf("  event-steps summed directly     : %.4g\n", c.direct_event_steps);
  std::printf("  event-steps summed by expansion : %.4g\n", c.expanded_event_steps);
  std::printf("  scan stage in the run, 1 thread : %8.4f s (%.4f ns per event-step of all)\n", c.scan_s,
              event_steps > 0 ? 1e9 * c.scan_s / event_steps : 0.0);
  std::printf("  the events summed again, 1 thread: expansion %.4f s, direct (reference path) %.4f s, %.1f times "
              "faster%s\n",
              c.expansion_s, c.direct_s, c.expansion_s > 0 ? c.direct_s / c.expansion_s : 0.0,
              c.same_as_run ? "; the run's scan is the same bit for bit" : "");
  std::printf("  against the double sum, of the largest |value|: expansion %.3g, direct %.3g; of the step's value: "
              "expansion %.3g, direct %.3g\n",
              c.expansion_of_max, c.direct_of_max, c.expansion_rel, c.direct_rel);
  for (int j = 0; j < 2; ++j)
    std::printf("  inner flanks expanded too (%s): %.4f s, event-steps summed directly %.4g, error of the largest "
                "|value| %.3g\n",
                j == 0 ? "boxes of 1024 steps or more" : "every flank that can be", c.inner_s[j],
                c.inner_direct_event_steps[j], c.inner_of_max[j]);
  std::printf("  double direct sum               : %8.3f ns per event-step (%lld of %lld steps read)\n", c.reading_ns,
              static_cast<long long>(c.sampled_steps), static_cast<long long>(c.steps));
  std::printf("  largest error of the scan       : %.3g of the step's value (at psi %.3f), %.3g of the largest "
              "|value|\n",
              c.largest_rel, c.psi_worst, c.largest_of_max);
  std::printf("  largest error of the scan as printed (on its primary level %.4g): %.3g\n", c.level, c.largest_of_scan);
  std::fflush(stdout);
}

// The whole-process figures of one thread count.
struct ThreadFigures {
  int threads = 0;
  double wall = 0, cpu = 0;
  bool ok = true, same = true;
};

// The report without the lines that differ from run to run (date, time, CPU time).
std::string steady_lines(const std::string& text) {
  std::string kept;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("CPU-time") == std::string::npos && line.find("Date") == std::string::npos &&
        line.find("Time") == std::string::npos && line.find("time") == std::string::npos)
      kept += line + '\n';
  return kept;
}

std::vector<int> thread_counts() {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // Every count up to 16 cores; beyond, 1, 2, 3, the powers of two, 15 and the cores.
  std::vector<int> counts{1, 2, 3};
  for (int n = 4; n < cores; n = cores <= 16 ? n + 1 : 2 * n) counts.push_back(n);
  if (cores >= 15) counts.push_back(15);
  counts.push_back(cores);
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  counts.erase(std::remove_if(counts.begin(), counts.end(), [cores](int n) { return n > cores; }), counts.end());
  return counts;
}

}  // namespace

void report_scan_checks(const std::string& deck_file, const std::string& name) {
  print_scan_check(name.empty() ? fs::path(deck_file).filename().string() : name, check_scan(slurp(deck_file)));
}

void report_scan_check_text(const std::string& deck_text, const std::string& name) {
  print_scan_check(name, check_scan(deck_text));
}

void report_psi60_window(const std::string& si222_full_deck) {
  std::string deck;
  std::istringstream lines(slurp(si222_full_deck));
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) deck += (n == 5 ? std::string("59.9 60.1 100. 8  0. 0.") : line) + '\n';
  const fs::path dir = fs::temp_directory_path() / ("korva_bench_psi60_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string events = (dir / "events.txt").string();
  print_scan_check("si222_full.inp, psi 59.9 to 60.1 at 100 steps per degree", check_scan(deck, events));
  std::printf("  the Python reading of the same events (bench/scan_reading.py):\n");
  std::fflush(stdout);
  const std::string command =
      "/usr/bin/python3 " KORVA_SOURCE_DIR "/bench/scan_reading.py " + events + " 2>&1 | sed 's/^/    /'";
  if (std::system(command.c_str()) != 0) std::printf("    (the reading did not run)\n");
  std::fflush(stdout);
  fs::remove_all(dir);
}

void report_thread_scaling(const std::string& deck_file, int runs) {
  const fs::path dir = fs::temp_directory_path() / ("korva_bench_threads_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string deck = (dir / fs::path(deck_file).filename()).string();
  fs::copy_file(deck_file, deck, fs::copy_options::overwrite_existing);
  const std::string stem = fs::path(deck_file).stem().string();
  const std::string load_before = load_average();
  std::vector<ThreadFigures> rows;
  std::string first_report, first_cal;
  const std::vector<int> counts = thread_counts();
  // Paired: every round runs each thread count once, so that a change of the machine's load
  // falls on all of them alike; medians over the rounds.
  std::vector<std::vector<double>> wall(counts.size()), cpu(counts.size());
  rows.resize(counts.size());
  for (int round = 0; round < runs; ++round)
    for (std::size_t i = 0; i < counts.size(); ++i) {
      const int threads = counts[i];
      const std::string report = (dir / (stem + "_" + std::to_string(threads) + ".out")).string();
      const ProcessRun r = run_process(
          {KORVA_CLI, "--no-convert", "--quiet", "--threads", std::to_string(threads), deck, report}, dir.string(),
          Measure::TimeOnly);
      rows[i].threads = threads;
      rows[i].ok = rows[i].ok && r.ok;
      wall[i].push_back(r.seconds);
      cpu[i].push_back(r.cpu_seconds);
      std::string cal;
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".cal") cal = slurp(e.path());
      const std::string kept = steady_lines(slurp(report));
      if (round == 0 && i == 0) {
        first_report = kept;
        first_cal = cal;
      } else {
        rows[i].same = rows[i].same && kept == first_report && cal == first_cal;
      }
    }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    rows[i].wall = median(wall[i]);
    rows[i].cpu = median(cpu[i]);
  }
  std::printf("\n%s by threads (whole processes, paired rounds, medians of %d; load average before %s, after %s)\n",
              fs::path(deck_file).filename().c_str(), runs, load_before.c_str(), load_average().c_str());
  std::printf("  %7s %10s %9s %10s %10s %12s  %s\n", "threads", "wall s", "speed-up", "efficiency", "CPU s",
              "CPU / 1 thr", "report and .cal as on 1 thread");
  const double w1 = rows.front().wall, c1 = rows.front().cpu;
  bool all_same = true;
  for (const ThreadFigures& r : rows) {
    const double speed = r.wall > 0 ? w1 / r.wall : 0;
    std::printf("  %7d %10.4f %9.2f %10.2f %10.4f %12.3f  %s%s\n", r.threads, r.wall, speed, speed / r.threads, r.cpu,
                c1 > 0 ? r.cpu / c1 : 0.0, r.same ? "yes" : "NO", r.ok ? "" : "  FAILED");
    all_same = all_same && r.same;
  }
  std::printf("  (goals: efficiency at least 0.75 on all cores; CPU time within 10 %% of one thread's; the same "
              "report and .cal on every count: %s)\n",
              all_same ? "the same" : "NOT THE SAME");
  std::fflush(stdout);
  fs::remove_all(dir);
}

}  // namespace korva::bench
