// The calculated-scan file: psi and calculated intensity of every scan step, one line each.
#include "scans/calculated_scan_file.h"

#include "textio/read.h"
#include "textio/write.h"

namespace korva::scans {

void write_calculated_scan(textio::OutputUnit& out, const ScanGrid& grid, const std::vector<float>& aint) {
  static const textio::Layout layout("F10.3, F20.4");
  const float step = 1.0f / grid.zsw;  // degrees
  for (std::size_t i = 0; i < aint.size(); ++i) {
    const float psi = step * static_cast<float>(i) + grid.psia;
    textio::write(out, layout, {psi, aint[i]});
  }
}

int write_calculated_scan_file(textio::UnitTable& units, const std::string& path, const ScanGrid& grid,
                               const std::vector<float>& aint) {
  const std::string name(textio::trim_right(path));  // calname is blank-padded
  if (name.empty()) return textio::kReadError;
  const int status = units.open_output(kCalculatedScanUnit, name, textio::OpenMode::Replace);
  if (status != textio::kReadOk) return status;
  write_calculated_scan(*units.output(kCalculatedScanUnit), grid, aint);
  return status;
}

}  // namespace korva::scans
