// Benchmark of the scan page: the page of the YIG example (about 290,000 diagram points, 4.1 MB)
// drawn and written again and again from one run's state, on one thread, two and all.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/korva.h"
#include "run/run_state.h"
#include "run/plot_step.h"
#include "textio/units.h"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;

Clocks fixed_clocks() {
  return {[] { return CalendarTime{2024, 1, 1, 0, 0, 0}; }, [] { return 0.0; }};
}

// The state of a whole run of the deck at its end, with its scan figures (none when the run
// did not get that far).
struct EndState {
  std::unique_ptr<RunState> d;
  std::optional<ScanFigures> figures;
};

EndState run_to_end(const std::string& deck_file, const std::string& folder) {
  std::ifstream file(deck_file);
  textio::UnitTable units;
  units.keep_outputs_in_memory();  // the measured scan is read from the folder, nothing is written
  units.attach_input(15, std::make_unique<textio::StreamSource>(file));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunOptions options;
  options.deck_directory = folder;
  const RunResult r = korva::korva(units, fixed_clocks(), options);
  return {r.state ? std::make_unique<RunState>(*r.state) : nullptr, r.figures};
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times of drawing the page, ms: wall (median and least) and CPU of all threads (median).
struct PageTimes {
  double wall = 0, least_wall = 0, cpu = 0;
  std::size_t bytes = 0;  // of the page
};

// The page is written to a file as in a run (unit 7 opened to replace it), and closed within
// the time; a page grown in memory would time the growing of its string instead.
PageTimes page_times(const EndState& end, int threads, int repeats, const std::string& file) {
  std::vector<double> wall, cpu;
  PageTimes t;
  for (int i = 0; i < repeats; ++i) {
    textio::UnitTable units;
    textio::StringOutput out;
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    units.open_output(7, file, textio::OpenMode::Replace);
    summary_and_page(*end.d, *end.figures, units, out, fixed_clocks(), threads);
    units.close(7);
    wall.push_back(1e3 * std::chrono::duration<double>(Clock::now() - t0).count());
    cpu.push_back(1e3 * (cpu_seconds() - c0));
    t.bytes = static_cast<std::size_t>(std::filesystem::file_size(file));
  }
  t.wall = median(wall);
  t.least_wall = *std::min_element(wall.begin(), wall.end());
  t.cpu = median(cpu);
  return t;
}

}  // namespace

// The page of examples/yig.inp: times of the summary and the page for 1 and 2 threads and all.
void report_page_benchmarks() {
  const std::string folder = std::string(KORVA_SOURCE_DIR) + "/examples";
  const EndState end = run_to_end(folder + "/yig.inp", folder);
  constexpr int kRepeats = 31;
  const std::string file = (std::filesystem::temp_directory_path() / "korva_page_bench.ps").string();
  std::printf("\nScan page of examples/yig.inp (summary and page written to a file, %d drawings; %zu psi-lambda rows)\n",
              kRepeats, end.d ? end.d->engine.psilam.size() : std::size_t{0});
  if (!end.d || !end.figures) {
    std::printf("  the run ended before its page\n");
    return;
  }
  for (int threads : {1, 2, 0}) {
    const PageTimes t = page_times(end, threads, kRepeats, file);
    std::printf("  threads %-3s: wall %7.2f ms median, %7.2f ms least; CPU %7.2f ms median  (%zu bytes)\n",
                threads == 0 ? "all" : std::to_string(threads).c_str(), t.wall, t.least_wall, t.cpu, t.bytes);
  }
  std::filesystem::remove(file);
  std::fflush(stdout);
}
