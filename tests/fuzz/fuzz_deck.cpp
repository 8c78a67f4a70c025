// Fuzz target: a whole input deck, run up to the scan arrays with every file in memory.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "run/korva.h"
#include "textio/read.h"
#include "textio/units.h"

namespace {

// Fixed clocks: the run needs no time of day.
korva::Clocks still_clocks() {
  korva::Clocks c;
  c.calendar = [] { return korva::CalendarTime{1999, 1, 1, 12, 0, 0}; };
  c.monotonic = [] { return 0.0; };
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korva::Clocks clocks = still_clocks();
  std::istringstream deck(std::string(reinterpret_cast<const char*>(data), size));
  korva::textio::UnitTable units;
  units.keep_files_in_memory();  // the PostScript page named by the deck stays in memory
  units.attach_input(15, std::make_unique<korva::textio::StreamSource>(deck));
  units.attach_output(16, std::make_unique<korva::textio::StringOutput>());
  korva::RunOptions options;
  options.threads = 1;
  options.stop_after_scan_arrays = true;
  const korva::RunResult r = korva::korva(units, clocks, options);
  // The names have no trailing blanks, the measured scan's at most 4096 characters; a run
  // that ended early says why.
  const auto bare = [](const std::string& name) { return name.empty() || name.back() != ' '; };
  if (!bare(r.page_name) || !bare(r.measured_scan.value_or("")) || r.measured_scan.value_or("").size() > 4096)
    __builtin_trap();
  if (r.status.failed() && r.status.message().empty()) __builtin_trap();
  return 0;
}
