// Reader of CAD4 theta-scan output: ten-line blocks of primary and intensity-control reflections.
#include "scans/cad4_scan.h"

#include <algorithm>
#include <array>
#include <vector>

#include "scans/count_check.h"
#include "scans/line_cursor.h"
#include "scans/point_series.h"
#include "scans/scan_readers.h"
#include "scans/scan_steps.h"
#include "textio/read.h"

namespace korva::scans {

namespace {

constexpr float kSpeedBase = 16.48f;   // counts per second of scan-speed code 1
constexpr float kPerMinute = 60.0f;    // every count is divided by this first

const textio::Layout& header_layout() {
  static const textio::Layout layout("A32");
  return layout;
}
const textio::Layout& index_layout() {
  static const textio::Layout layout("10X, 3I5");
  return layout;
}
const textio::Layout& primary_layout() {
  static const textio::Layout layout(
      "32X, F7.2, I4, F6.0, F7.0, F6.0, /, 10X, F8.3, /,"
      " (11X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0)");
  return layout;
}
const textio::Layout& other_layout() {
  static const textio::Layout layout(
      "10X, 3I5, 1X, A1, 13X, I3, F6.0, F7.0, F6.0, /, 10X, F8.3, /,"
      " (11X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0)");
  return layout;
}

// The counting data of one block.
struct Cad4Block {
  std::int32_t h = 0, k = 0, l = 0;
  std::string flag = std::string(1, ' ');
  float psi = 0;           // degrees (primary blocks)
  std::int32_t speed = 0;  // scan-speed code n
  float bl = 0, peak = 0, br = 0;  // left background, peak and right background counts
  float theta = 0;         // Bragg angle, degrees
  std::array<float, kCad4Profile> profile{};
};

void add_profile_targets(std::vector<textio::Target>& targets, Cad4Block& b) {
  targets.reserve(targets.size() + b.profile.size());
  for (float& x : b.profile) targets.push_back(&x);
}

int read_primary_block(textio::InputSource& in, Cad4Block& b) {
  std::vector<textio::Target> t{&b.psi, &b.speed, &b.bl, &b.peak, &b.br, &b.theta};
  add_profile_targets(t, b);
  return textio::read_fixed(in, primary_layout(), t);
}

int read_other_block(textio::InputSource& in, Cad4Block& b) {
  std::vector<textio::Target> t{&b.h, &b.k, &b.l, &b.flag, &b.speed, &b.bl, &b.peak, &b.br, &b.theta};
  add_profile_targets(t, b);
  return textio::read_fixed(in, other_layout(), t);
}

bool is_header(const std::string& line32) { return line32.compare(30, 2, "**") == 0; }

constexpr std::int32_t kProfileFirstLine = 2;   // lines after the first line of a block
constexpr std::int32_t kProfilePerLine = 12;    // counts of a profile line

// Why a block that reads cannot be used: a count that is negative, too large or not a
// number, or an angle that is not a number, with the line (from the block's first line `first`)
// that holds it; empty when it can.
std::string impossible_value(const Cad4Block& b, bool primary, std::int32_t first, std::int32_t& line) {
  line = first;
  for (const float v : {b.psi, b.theta})
    if (!finite_value(v)) return "value " + refused_value_text(v) + " is not a number, block skipped";
  if (!primary)
    for (const float v : {b.bl, b.peak, b.br})
      if (!possible_count(v)) return "impossible count " + refused_value_text(v) + ", block skipped";
  for (std::size_t i = 0; i < b.profile.size(); ++i) {
    if (possible_count(b.profile[i])) continue;
    line = first + kProfileFirstLine + static_cast<std::int32_t>(i) / kProfilePerLine;
    return "impossible count " + refused_value_text(b.profile[i]) + " in the profile, block skipped";
  }
  return {};
}

}  // namespace

float cad4_speed_factor(std::int32_t n, float tubeconst) {
  if (n > 0) return kSpeedBase / static_cast<float>(n);
  return kSpeedBase * tubeconst / static_cast<float>(n < 0 ? -n : n);
}

ScanReading read_cad4_scan(const ScanSetup& setup, textio::InputSource& scan) {
  ScanReading r = start_reading(setup, ScanChoice{ScanReader::Cad4, ScanFormat::Cad4});
  r.formula = ReferenceFormula::Tube;
  r.end_point_steps = static_cast<float>(kCad4Profile);
  LineCursor in(scan);
  bool any_step = false;
  for (;;) {
    std::string line(32, ' ');
    if (textio::read_fixed(in, header_layout(), {&line}) < 0) break;
    if (!is_header(line)) continue;
    const std::int32_t first_line = in.line_number();
    in.step_back();
    Cad4Block b;
    if (textio::read_fixed(in, index_layout(), {&b.h, &b.k, &b.l}) != textio::kReadOk) {
      add_warning(r, first_line, ScanProblem::UnreadableBlock);  // "**" on a line without indices
      continue;
    }
    in.step_back();
    const bool primary = b.h == setup.h && b.k == setup.k && b.l == setup.l;
    const int st = primary ? read_primary_block(in, b) : read_other_block(in, b);
    // Only primary and intensity-control blocks are used; others are passed over unread.
    if (!primary && b.flag != "I") {
      if (st < 0) break;
      continue;
    }
    if (st < 0) {
      add_warning(r, first_line, ScanProblem::IncompleteBlock);
      break;
    }
    if (st > 0) {
      add_warning(r, in.line_number(), ScanProblem::UnreadableBlock);
      continue;
    }
    std::int32_t bad_line = 0;
    if (const std::string why = impossible_value(b, primary, first_line, bad_line); !why.empty()) {
      add_detailed_warning(r, bad_line, {}, ScanProblem::ImpossibleCount, why);
      continue;
    }
    if (primary && !setup.grid.in_range(b.psi)) continue;  // read and ignored
    if (b.speed == 0) {  // no scan speed: the counts give no rate
      add_warning(r, first_line, ScanProblem::SpeedCodeZero);
      continue;
    }
    const float g = cad4_speed_factor(b.speed, setup.tubeconst);
    if (primary) {
      float sum = 0;
      for (float x : b.profile) sum += x / kPerMinute;
      if (!store_step(r, setup.grid, b.psi, g * sum)) continue;
      any_step = true;
      r.end_points.push_back({g * (b.profile.front() / kPerMinute), g * (b.profile.back() / kPerMinute)});
    } else {
      const float I = g * (b.peak / kPerMinute - 2.0f * (b.bl / kPerMinute + b.br / kPerMinute));
      r.reflections.push_back({b.h, b.k, b.l, b.theta, I, 0.0f});
    }
  }
  finish_reading(r, any_step);
  return r;
}

namespace {
bool sniff_cad4(const ScanProbe& p) { return p.setup.selector.empty() && p.setup.radkind == 0; }
ScanReading read_cad4(const ScanInput& in) { return read_cad4_scan(in.setup, in.scan); }
}  // namespace

ScanReaderEntry cad4_reader() { return {"CAD4", sniff_cad4, read_cad4}; }

}  // namespace korva::scans
