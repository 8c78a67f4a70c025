// Reader of HASYLAB HUBER output: primary and reference blocks, filter, dead-time and monitor corrections.
#include "scans/hasylab_scan.h"

#include <algorithm>
#include <cmath>

#include "scans/count_check.h"
#include "scans/line_cursor.h"
#include "scans/point_series.h"
#include "scans/scan_readers.h"
#include "scans/scan_steps.h"
#include "textio/read.h"
#include "textio/write.h"

namespace korva::scans {

namespace {

constexpr std::int32_t kListEnd = 999;      // first index of the line that ends item 13a
constexpr float kMicroseconds = 1.0e-6f;    // dead times of the file's filter block
constexpr std::size_t kTextWidth = 12;      // columns of the index text

const textio::Layout& line_layout() {
  static const textio::Layout layout("A32");
  return layout;
}
const textio::Layout& filter_block_layout() {
  static const textio::Layout layout("24X, 3F8.3, /, 24X, 3F8.3, /, /, 24X, F8.0");
  return layout;
}
// Lines 1 to 3 of a block; psi is F7.3 in primary blocks and F7.2 in reference blocks.
const textio::Layout& primary_head_layout() {
  static const textio::Layout layout(
      "3I4, F9.2, F9.2, I3, F8.3, F8.3, /, 20X, I3, F5.1, F6.2, F7.3, F8.3, F8.3, /");
  return layout;
}
const textio::Layout& reference_head_layout() {
  static const textio::Layout layout(
      "3I4, F9.2, F9.2, I3, F8.3, F8.3, /, 20X, I3, F5.1, F6.2, F7.2, F8.3, F8.3, /");
  return layout;
}
const textio::Layout& count_layout() {
  static const textio::Layout layout("(10F8.0)");
  return layout;
}

// One block: the head lines and the first two count columns (the third is read past).
struct HasylabBlock {
  std::int32_t h = 0, k = 0, l = 0;
  float intensity = 0;     // integrated intensity I, counts per second
  float second = 0;        // not used
  std::int32_t filter = 0;  // filter code
  float P = 0;             // polarisation ratio of the beam (reference blocks)
  float two_theta = 0;     // degrees
  std::int32_t n = 0;      // points of the scan
  float unused = 0;
  float t = 0;             // counting time per point, seconds
  float psi = 0;           // degrees
  float unused2 = 0;
  float w = 0;             // weight of the end points in the background
  std::vector<float> x1, x2, x3;  // detector, monitor and third count columns
};

int read_count_column(textio::InputSource& in, std::int32_t n, std::vector<float>& x) {
  x.assign(static_cast<std::size_t>(n), 0.0f);
  std::vector<textio::Target> targets;
  for (float& v : x) targets.push_back(&v);
  return textio::read_fixed(in, count_layout(), targets);
}

// Reads a whole block from its first line; the read status.
int read_block(textio::InputSource& in, const textio::Layout& head, HasylabBlock& b) {
  int st = textio::read_fixed(in, head, {&b.h, &b.k, &b.l, &b.intensity, &b.second, &b.filter, &b.P,
                                         &b.two_theta, &b.n, &b.unused, &b.t, &b.psi, &b.unused2, &b.w});
  if (st != textio::kReadOk || b.n < 1) return st;  // a scan without points has no count lines
  for (auto* column : {&b.x1, &b.x2, &b.x3}) {
    st = read_count_column(in, b.n, *column);
    if (st != textio::kReadOk) return st;
  }
  return st;
}

// The file's "Filter factors" block: filter factors, dead times (microseconds), bcm.
int read_filter_block(textio::InputSource& in, HasylabConstants& k) {
  HasylabConstants f = k;
  const int st = textio::read_fixed(in, filter_block_layout(),
                                    {&f.ff1, &f.ff2, &f.ff3, &f.tau1, &f.tau2, &f.tau3, &f.bcm});
  if (st != textio::kReadOk) return st;
  f.tau1 *= kMicroseconds;
  f.tau2 *= kMicroseconds;
  f.tau3 *= kMicroseconds;
  k = f;
  return st;
}

// Corrected value of point j (0-based): detector rate over monitor rate, each corrected for
// the dead time of its counter; or why it has none.
struct PointValue {
  float v = 0;
  std::optional<ScanProblem> problem;
};

PointValue corrected_point(const HasylabBlock& b, std::size_t j, float G, const HasylabConstants& k) {
  const float c1 = 1.0f / b.t;  // per second; the caller has checked t > 0
  const float d1 = 1.0f - k.tau1 * c1 * b.x1[j];
  const float d2 = 1.0f - k.tau2 * c1 * b.x2[j];
  if (!(d1 > 0.0f) || !(d2 > 0.0f)) return {0.0f, ScanProblem::DeadTimeExceeded};
  const float r1 = G * c1 * b.x1[j] / d1;
  const float r2 = c1 * b.x2[j] / d2;
  if (!(r2 > 0.0f)) return {0.0f, ScanProblem::MonitorCountZero};
  return {r1 / r2, std::nullopt};
}

// Why a block that reads cannot be used: an intensity or count that is negative, too large or
// not a number, or an angle that is not a number; empty when it can.
std::string impossible_value(const HasylabBlock& b) {
  for (const float v : {b.P, b.two_theta, b.psi, b.t, b.w})
    if (!finite_value(v)) return "value " + refused_value_text(v) + " is not a number, block skipped";
  if (!possible_count(b.intensity))
    return "impossible intensity " + refused_value_text(b.intensity) + ", block skipped";
  int column = 0;
  for (const auto* x : {&b.x1, &b.x2}) {  // detector and monitor; the third column is not a count
    ++column;
    for (std::size_t j = 0; j < x->size(); ++j)
      if (!possible_count((*x)[j]))
        return "impossible count " + refused_value_text((*x)[j]) + " at point " + std::to_string(j + 1) +
               " of count column " + std::to_string(column) + ", block skipped";
  }
  return {};
}

bool is_filter_block(const std::string& line32) { return line32.compare(8, 14, "Filter factors") == 0; }

}  // namespace

std::string index_text(std::int32_t h, std::int32_t k, std::int32_t l) {
  static const textio::Layout layout("3I4");
  std::string s = textio::format(layout, {h, k, l});
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return textio::fixed_text(s, kTextWidth);
}

std::optional<float> filter_factor(std::int32_t code, const HasylabConstants& k) {
  switch (code) {
    case 0: return 1.0f;
    case 1: return k.ff1;
    case 2: return k.ff2;
    case 3: return k.ff1 * k.ff2;
    case 4: return k.ff3;
    case 5: return k.ff1 * k.ff3;
    case 6: return k.ff2 * k.ff3;
    case 7: return k.ff1 * k.ff2 * k.ff3;
    default: return std::nullopt;
  }
}

HasylabDeckItems read_hasylab_deck_items(textio::InputSource& deck) {
  HasylabDeckItems items;
  int status = textio::kReadOk;
  while (items.references.size() < kMaxHasylabReferences) {
    std::int32_t ihr = 0, ikr = 0, ilr = 0;
    status = textio::read_free(deck, {&ihr, &ikr, &ilr});
    if (status < 0) break;
    if (status > 0) continue;  // a line that is not three integers lists nothing
    if (ihr == kListEnd) break;
    items.references.push_back(index_text(ihr, ikr, ilr));
  }
  if (status != textio::kReadOk) return items;
  HasylabConstants& k = items.constants;
  float ignored = 0;
  textio::read_free(deck, {&k.ff1, &k.ff2, &k.ff3, &k.tau1, &k.tau2, &k.tau3, &k.bcm, &ignored});
  items.constants_read = true;
  return items;
}

ScanReading read_hasylab_scan(const ScanSetup& setup, textio::InputSource& scan, textio::InputSource& deck) {
  ScanReading r = start_reading(setup, ScanChoice{ScanReader::Hasylab, ScanFormat::Hasylab});
  r.formula = ReferenceFormula::Synchrotron;
  const HasylabDeckItems items = read_hasylab_deck_items(deck);
  r.hasylab = items.constants;
  r.hasylab_references = static_cast<std::int32_t>(items.references.size());
  const std::string primary_text = index_text(setup.h, setup.k, setup.l);

  LineCursor in(scan);
  std::int32_t last_points = 0;  // points of the last primary block read
  bool filter_block_used = false;
  bool any_step = false;
  for (;;) {
    std::string line(32, ' ');
    if (textio::read_fixed(in, line_layout(), {&line}) < 0) break;
    const std::int32_t first_line = in.line_number();
    if (r.hasylab.bcm == 0.0f && !filter_block_used && is_filter_block(line)) {
      in.step_back();
      const int st = read_filter_block(in, r.hasylab);
      if (st < 0) {
        add_warning(r, first_line, ScanProblem::IncompleteBlock);
        break;
      }
      if (st > 0) add_warning(r, in.line_number(), ScanProblem::UnreadableBlock);
      filter_block_used = st == textio::kReadOk;
      continue;
    }
    const std::string first12 = line.substr(0, kTextWidth);
    const bool primary = first12 == primary_text;
    if (!primary && std::find(items.references.begin(), items.references.end(), first12) == items.references.end())
      continue;
    in.step_back();
    HasylabBlock b;
    const int st = read_block(in, primary ? primary_head_layout() : reference_head_layout(), b);
    if (st < 0) {
      add_warning(r, first_line, ScanProblem::IncompleteBlock);
      break;
    }
    if (st > 0) {  // a block that cannot be read gives no step and no reference
      add_warning(r, in.line_number(), ScanProblem::UnreadableBlock);
      continue;
    }
    if (const std::string why = impossible_value(b); !why.empty()) {
      add_detailed_warning(r, first_line, {}, ScanProblem::ImpossibleCount, why);
      continue;
    }
    if (!primary) {
      r.reflections.push_back({b.h, b.k, b.l, 0.5f * std::fabs(b.two_theta), b.intensity, b.P});
      continue;
    }
    last_points = b.n;
    if (!setup.grid.in_range(b.psi)) continue;
    if (!store_step(r, setup.grid, b.psi, b.intensity)) continue;
    any_step = true;
    if (b.n < 1) continue;
    // The end points enter the background only when their corrections have a meaning.
    const auto filter = filter_factor(b.filter, r.hasylab);
    if (!filter) {
      add_warning(r, first_line, ScanProblem::FilterCode, b.filter);
      continue;
    }
    if (!(b.t > 0.0f)) {
      add_warning(r, first_line, ScanProblem::CountingTimeZero);
      continue;
    }
    const float G = r.hasylab.bcm * *filter;
    const PointValue v1 = corrected_point(b, 0, G, r.hasylab);
    const PointValue vn = corrected_point(b, static_cast<std::size_t>(b.n) - 1, G, r.hasylab);
    if (v1.problem || vn.problem) {
      add_warning(r, first_line, v1.problem ? *v1.problem : *vn.problem, v1.problem ? 1 : b.n);
      continue;
    }
    r.end_points.push_back({b.w * v1.v, b.w * vn.v});
  }
  r.end_point_steps = static_cast<float>(last_points);
  finish_reading(r, any_step);
  return r;
}

namespace {
bool sniff_hasylab(const ScanProbe& p) {
  return p.setup.selector.empty() && (p.setup.radkind == 1 || p.setup.radkind == 2);
}
ScanReading read_hasylab(const ScanInput& in) { return read_hasylab_scan(in.setup, in.scan, in.deck); }
}  // namespace

ScanReaderEntry hasylab_reader() { return {"HASYLAB", sniff_hasylab, read_hasylab}; }

}  // namespace korva::scans
