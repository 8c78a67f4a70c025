// The calculated-scan file: psi and calculated intensity of every scan step, one line each.
#include "scans/calculated_scan_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "textio/read.h"
#include "textio/write.h"

namespace korva::scans {

namespace {

// Output lines into an open file stream.
class StreamOutput : public textio::OutputUnit {
public:
  explicit StreamOutput(std::ofstream& file) : file_(file) {}
  void put(std::string_view text) override { file_ << text; }

private:
  std::ofstream& file_;
};

// The whole file under `temporary`; false when it cannot be created or written in full.
bool write_complete_file(const std::string& temporary, const ScanGrid& grid, const std::vector<float>& aint) {
  std::ofstream file(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file.is_open()) return false;
  StreamOutput out(file);
  write_calculated_scan(out, grid, aint);
  file.close();
  return !file.fail();
}

}  // namespace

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

std::string temporary_scan_name(const std::string& path) { return path + ".tmp"; }

bool write_calculated_scan_file(const std::string& path, const ScanGrid& grid, const std::vector<float>& aint) {
  const std::string name(textio::trim_right(path));  // calname is blank-padded
  if (name.empty()) return false;
  const std::string temporary = temporary_scan_name(name);
  std::error_code ec;
  if (write_complete_file(temporary, grid, aint)) {
    std::filesystem::rename(temporary, name, ec);
    if (!ec) return true;
  }
  std::filesystem::remove(temporary, ec);
  return false;
}

}  // namespace korva::scans
