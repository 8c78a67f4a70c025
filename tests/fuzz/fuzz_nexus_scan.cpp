// Fuzz target: a NeXus (HDF5) file, read for the synchrotron deck of the silicon example through
// the reader's child process (the input is written to a temporary file first), with the
// example's plot and its monitor and time (inputs of even length) or the file's default plot.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scan_target.h"
#include "scans/nexus_scan.h"

namespace {

// A temporary file of this process holding the input.
std::string write_input(const std::uint8_t* data, std::size_t size) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/korva_fuzz_nexus_XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) korva::fuzz::harness_failure("no temporary file");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) korva::fuzz::harness_failure("temporary file not written");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korva::fuzz::FixedRun run("examples/si222ag2_nexus.inp");
  korva::scans::ScanSetup setup = run.setup();
  setup.selector = size % 2 == 0 ? "/entry/data,monitor=monitor,time=count_time" : "";
  const std::string path = write_input(data, size);
  korva::scans::IsolationLimits limits;
  limits.seconds = 5;  // below the fuzzer's own time limit of an input
  korva::scans::ScanReading reading = korva::scans::read_nexus_scan(setup, path, limits);
  std::remove(path.c_str());
  korva::fuzz::check_reading(reading, setup);
  korva::textio::StringOutput out;
  run.report(std::move(reading), out);
  return 0;
}
