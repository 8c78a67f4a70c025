// Benchmark of the psi-energy map: the map over 1001 energies against single runs of the
// same deck (one wavelength each, with xraylib dispersion, no calculated scan), timed at a
// sample of the energies and extrapolated to all of them.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "run/energy_map_run.h"
#include "run/korva.h"
#include "textio/units.h"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;

std::string read_bench_deck(const std::string& name) {
  std::ifstream f(std::string(KORVA_SOURCE_DIR) + "/bench/decks/" + name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The deck with line `index` (0-based) replaced.
std::string with_line(const std::string& deck, std::size_t index, const std::string& line) {
  std::istringstream in(deck);
  std::string out, l;
  for (std::size_t i = 0; std::getline(in, l); ++i) out += (i == index ? line : l) + "\n";
  return out;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One whole run of the deck at the energy (report in memory), seconds.
double single_run_seconds(const std::string& deck, double kev) {
  char line[96];
  std::snprintf(line, sizeof line, "1 %.7f  5.43 1 1 1 58.19 xraylib", wavelength_of_energy(kev));
  std::istringstream text(with_line(deck, 3, line));
  textio::UnitTable units;
  units.keep_files_in_memory();
  units.attach_input(15, std::make_unique<textio::StreamSource>(text));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunOptions options;
  options.threads = 2;
  std::string dname2(72, ' '), calname(72, ' '), dname1(72, ' ');
  const Clocks quiet{[] { return CalendarTime{2024, 1, 1, 0, 0, 0}; }, [] { return 0.0; }};
  const auto t0 = Clock::now();
  korva::korva(units, dname2, calname, dname1, quiet, options);
  return seconds_since(t0);
}

void report_map(const char* name, const std::string& deck_file, const std::string& scan_line, double from,
                double to, int samples) {
  // Synchrotron radiation (kind 1), no calculated scan: the events and intensities alone.
  std::string deck = with_line(read_bench_deck(deck_file), 3, "1 1.5  5.43 1 1 1 58.19");
  deck = with_line(deck, 5, scan_line);
  MapRequest rq;
  rq.deck_text = deck;
  rq.kev_from = from;
  rq.kev_to = to;
  rq.kev_step = (to - from) / 1000;
  rq.threads = 2;
  const auto t0 = Clock::now();
  const MapResult r = energy_map_run(rq);
  const double map_s = seconds_since(t0);
  double runs_s = 0;
  for (int i = 0; i < samples; ++i) runs_s += single_run_seconds(deck, from + (to - from) * i / (samples - 1));
  const double per_run = runs_s / samples, all_runs = per_run * 1001;
  std::printf("\n%s, 1001 energies %.1f - %.1f keV, whole turn, 2 threads: %s\n", name, from, to,
              r.ok ? "complete" : r.error.c_str());
  std::printf("  map (with deck reading and xraylib)  : %8.3f s (map alone %.3f s)\n", map_s, r.seconds);
  std::printf("  secondaries, reflections, curves     : %lld, %lld, %zu\n", static_cast<long long>(r.map.candidates),
              static_cast<long long>(r.map.reflections), r.map.curves());
  std::printf("  single run, mean of %d energies      : %8.3f s\n", samples, per_run);
  std::printf("  single runs at all 1001 energies     : %8.1f s (extrapolated)\n", all_runs);
  std::printf("  ratio map / single runs              : %8.4f (%.0f times faster)\n", map_s / all_runs,
              all_runs / map_s);
  std::fflush(stdout);
}

}  // namespace

void report_map_benchmarks() {
  report_map("Si 2 2 2", "si222_full.inp", "0. 360. -100. 0  1. 0.", 7.0, 9.0, 11);
  report_map("YIG 8 8 2", "yig_full.inp", "-180.  180. -100  0  1. 0.", 6.0, 9.0, 11);
}
