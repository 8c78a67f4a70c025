// Benchmark of the psi-energy map: the map over 1001 energies against single runs of the
// same deck (one wavelength each, with xraylib dispersion, no calculated scan), timed at a
// sample of the energies and extrapolated to all of them; and the whole `korva map` command
// (page, conversion, CSV) against its computation, with the page's size and the peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/xray_dispersion.h"
#include "run/energy_map_run.h"
#include "run/korva.h"
#include "textio/units.h"
#include "whole_run_bench.h"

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
  const Clocks quiet{[] { return CalendarTime{2024, 1, 1, 0, 0, 0}; }, [] { return 0.0; }};
  const auto t0 = Clock::now();
  korva::korva(units, quiet, options);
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
              r.ok() ? "complete" : r.error().c_str());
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

namespace fs = std::filesystem;

// The computation's seconds from the command's first line ("..., 0.52 s"); 0 when not found.
double computation_seconds(const fs::path& out) {
  std::ifstream f(out);
  std::string line;
  std::getline(f, line);
  const std::size_t end = line.rfind(" s");
  const std::size_t start = line.rfind(", ", end);
  if (end == std::string::npos || start == std::string::npos) return 0;
  return std::atof(line.substr(start + 2, end - start - 2).c_str());
}

double size_mb(const fs::path& p) {
  std::error_code e;
  const auto n = fs::file_size(p, e);
  return e ? 0.0 : static_cast<double>(n) / 1e6;
}

// The whole command (a separate process, from a folder of its own holding the CIF): the median
// wall time of three runs against the computation the command reports, the files' sizes and
// the peak memory (a fourth run through /usr/bin/time), beside the goals: 1.5 times the
// computation, a page of a few MB, and peak_goal_mb.
void report_map_command(const char* name, const std::string& cif, const std::string& args, double peak_goal_mb) {
  const fs::path dir = fs::temp_directory_path() / ("korva_map_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(std::string(KORVA_SOURCE_DIR) + "/examples/cif/" + cif, dir / cif);
  const std::string command = "exec '" KORVA_CLI "' map --cif " + cif + " " + args + " -o map --force >out.txt 2>/dev/null";
  bool ok = true;
  // Median wall time and computation of three runs of the command.
  auto medians = [&](const std::string& run) {
    std::vector<double> wall, computed;
    for (int i = 0; i < 3; ++i) {
      const bench::ProcessRun r = bench::run_process({"/bin/sh", "-c", run}, dir.string(), bench::Measure::TimeOnly);
      ok = ok && r.ok;
      wall.push_back(r.seconds);
      computed.push_back(computation_seconds(dir / "out.txt"));
    }
    std::sort(wall.begin(), wall.end());
    std::sort(computed.begin(), computed.end());
    return std::pair{wall[1], computed[1]};
  };
  std::string bare = command;
  bare.insert(bare.find(" -o map"), " --no-convert");
  const auto [wb, cb] = medians(bare);
  const auto [w, c] = medians(command);
  const bench::ProcessRun peak = bench::run_process({"/bin/sh", "-c", command}, dir.string());
  std::printf("\nkorva map %s (%s %s), all cores: %s\n", name, cif.c_str(), args.c_str(), ok ? "complete" : "FAILED");
  std::printf("  whole command (median of 3)          : %8.3f s\n", w);
  std::printf("  its computation (median of 3)        : %8.3f s\n", c);
  std::printf("  whole / computation                  : %8.2f (goal at most 1.5)\n", c > 0 ? w / c : 0.0);
  std::printf("  the same with --no-convert           : %8.3f s / %.3f s = %.2f (Ghostscript's PDF and PNG left out)\n",
              wb, cb, cb > 0 ? wb / cb : 0.0);
  std::printf("  page .ps / .pdf / .png               : %8.2f / %.2f / %.2f MB (goal: a few MB)\n",
              size_mb(dir / "map.ps"), size_mb(dir / "map.pdf"), size_mb(dir / "map.png"));
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().string().find(".csv") != std::string::npos)
      std::printf("  CSV %-33s: %8.2f MB\n", e.path().filename().c_str(), size_mb(e.path()));
  std::printf("  peak memory                          : %8.1f MB (goal at most %.0f MB)\n", peak.peak_mb,
              peak_goal_mb);
  std::fflush(stdout);
  fs::remove_all(dir);
}

void report_map_benchmarks() {
  // The README's map, and a long silicon one.
  report_map_command("YIG 8 8 2, 1001 energies", "yig.cif", "--hkl 8 8 2 --energy 6:9:0.003 --csv yig882.csv", 150);
  report_map_command("Si 1 1 1, 4901 energies", "si.cif", "--hkl 1 1 1 --energy 5:9.9:0.001", 150);
  report_map("Si 2 2 2", "si222_full.inp", "0. 360. -100. 0  1. 0.", 7.0, 9.0, 11);
  report_map("YIG 8 8 2", "yig_full.inp", "-180.  180. -100  0  1. 0.", 6.0, 9.0, 11);
}
