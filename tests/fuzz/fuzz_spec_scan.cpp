// Fuzz target: a SPEC data file, read for the synchrotron deck of the silicon example, with the
// first scan and its monitor and time columns (inputs of even length) or the file's only scan.
#include "scan_target.h"
#include "scans/spec_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korva::fuzz::FixedRun run("examples/si222ag2_obs.inp");
  korva::scans::ScanSetup setup = run.setup();
  setup.selector = size % 2 == 0 ? "1,monitor=Monitor,time=Seconds" : "";
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  korva::textio::StreamSource in(text);
  korva::scans::ScanReading reading = korva::scans::read_spec_scan(setup, in);
  korva::fuzz::check_reading(reading, setup);
  korva::textio::StringOutput out;
  run.report(std::move(reading), out);
  return 0;
}
