// Fuzz target: a HASYLAB output file read for the silicon synchrotron deck (with its
// reference list and constants after the file name).
#include "scan_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korva::fuzz::FixedRun run("examples/si222ag2_hasylab.inp");
  korva::fuzz::read_and_report(run, data, size);
  return 0;
}
