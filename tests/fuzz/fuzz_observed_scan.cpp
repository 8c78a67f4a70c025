// Fuzz target: an observed-scan file, read for a tube deck (inputs of even length) or a
// synchrotron deck (odd length), the two readers that take this layout.
#include "scan_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korva::fuzz::FixedRun tube("tests/golden/decks/scan_tube_observed.inp");
  static korva::fuzz::FixedRun synchrotron("examples/si222ag2_obs.inp");
  korva::fuzz::read_and_report(size % 2 == 0 ? tube : synchrotron, data, size);
  return 0;
}
