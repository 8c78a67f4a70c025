// Fuzz target: a CAD4 output file read for the YIG tube deck.
#include "scan_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korva::fuzz::FixedRun run("examples/yig.inp");
  korva::fuzz::read_and_report(run, data, size);
  return 0;
}
