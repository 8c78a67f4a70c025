// The body shared by the measured-scan fuzz targets: the input is the text of unit 11.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fixed_run.h"

namespace korva::fuzz {

inline void read_and_report(FixedRun& run, const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  scans::ScanReading reading = run.read(text);
  check_reading(reading, run.setup());
  textio::StringOutput out;
  run.report(std::move(reading), out);
}

}  // namespace korva::fuzz
