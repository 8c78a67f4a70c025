// Benchmark of the scan page: the page of the YIG example (about 290,000 diagram points) drawn
// in memory again and again from one run's state, on one thread and on all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/korva.h"
#include "run/intensity_data.h"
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
  std::unique_ptr<intensity_data> d;
  std::optional<ScanFigures> figures;
};

EndState run_to_end(const std::string& deck_file, const std::string& folder) {
  std::ifstream file(deck_file);
  textio::UnitTable units;
  units.keep_outputs_in_memory();  // the measured scan is read from the folder, nothing is written
  units.attach_input(15, std::make_unique<textio::StreamSource>(file));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  EndState end;
  RunOptions options;
  options.deck_directory = folder;
  options.on_end = [&end](const intensity_data& d, const ScanFigures* f) {
    end.d = std::make_unique<intensity_data>(d);
    if (f) end.figures = *f;
  };
  std::string dname2(72, ' '), calname(72, ' '), dname1(72, ' ');
  korva::korva(units, dname2, calname, dname1, fixed_clocks(), options);
  return end;
}

// Median milliseconds of drawing the page `repeats` times with `threads` threads; the page's
// size in bytes in `bytes`.
double page_ms(const EndState& end, int threads, int repeats, std::size_t& bytes) {
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    textio::UnitTable units;
    auto page = std::make_unique<textio::StringOutput>();
    const textio::StringOutput* text = page.get();
    units.attach_output(7, std::move(page));
    textio::StringOutput out;
    const auto t0 = Clock::now();
    summary_and_page(*end.d, *end.figures, units, out, fixed_clocks(), threads);
    ms.push_back(1e3 * std::chrono::duration<double>(Clock::now() - t0).count());
    bytes = text->text().size();
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

// The page of examples/yig.inp: median time of the summary and the page for 1 thread and all.
void report_page_benchmarks() {
  const std::string folder = std::string(KORVA_SOURCE_DIR) + "/examples";
  const EndState end = run_to_end(folder + "/yig.inp", folder);
  std::printf("\nScan page of examples/yig.inp (summary and page in memory, median of 21 drawings)\n");
  if (!end.d || !end.figures) {
    std::printf("  the run ended before its page\n");
    return;
  }
  for (int threads : {1, 2, 0}) {
    std::size_t bytes = 0;
    const double ms = page_ms(end, threads, 21, bytes);
    std::printf("  threads %-2s: %7.2f ms  (%zu bytes, %zu psi-lambda rows)\n",
                threads == 0 ? "all" : std::to_string(threads).c_str(), ms, bytes, end.d->engine.psilam.size());
  }
  std::fflush(stdout);
}
