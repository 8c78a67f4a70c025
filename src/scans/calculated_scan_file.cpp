// The calculated-scan file: psi and calculated intensity of every scan step, one line each.
#include "scans/calculated_scan_file.h"

#include "textio/atomic_file.h"
#include "textio/read.h"
#include "textio/write.h"

namespace korva::scans {

void write_calculated_scan(textio::OutputUnit& out, const ScanGrid& grid, const std::vector<float>& aint) {
  // Each line is F10.3, F20.4 (psi in degrees, intensity), handed on in blocks of lines.
  constexpr std::size_t kLinesPerBlock = 4096;
  const float step = 1.0f / grid.zsw;  // degrees
  std::string block;
  block.reserve(kLinesPerBlock * 31);
  for (std::size_t i = 0; i < aint.size(); ++i) {
    const float psi = step * static_cast<float>(i) + grid.psia;
    textio::append_fixed(block, psi, 10, 3);
    textio::append_fixed(block, aint[i], 20, 4);
    block += '\n';
    if ((i + 1) % kLinesPerBlock == 0) {
      out.put(block);
      block.clear();
    }
  }
  if (!block.empty()) out.put(block);
}

bool write_calculated_scan_file(const std::string& path, const ScanGrid& grid, const std::vector<float>& aint,
                                const std::vector<std::string>& inputs) {
  const std::string name(textio::trim_right(path));  // calname is blank-padded
  textio::StringOutput text;
  write_calculated_scan(text, grid, aint);
  return static_cast<bool>(textio::write_file_whole(name, text.text(), inputs));
}

}  // namespace korva::scans
