// The scan plot page of a run: title, information panel, calculated and measured scans, psi-lambda diagram.
#include "plot/scan_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/psi_geometry.h"
#include "engine/work_pool.h"
#include "plot/ordered_parts.h"
#include "plot/record_text.h"

namespace korva::plot {

namespace {

// Page geometry, cm.
constexpr float kLeft = 1.0f, kRight = 21.0f;       // psi range of the scans and the diagram
constexpr float kWidth = kRight - kLeft;            // 20 cm
constexpr float kCalcBase = 4.8f;                   // bottom of the calculated band
constexpr float kBandWithScan = 7.0f;               // band height with a measured scan
constexpr float kBandAlone = 14.0f;                 // band height of the calculated scan alone
constexpr float kObsGap = 5.8f;                     // bottom of the measured band: hp + 5.8
constexpr float kFrameBottom = 4.5f, kFrameTop = 20.3f;
constexpr float kDiagramBottom = 2.5f, kDiagramTop = 4.5f;
constexpr float kPanelShift = 0.5f;                 // the panel stands this much further left
constexpr float kJoinLimit = 0.9f * kWidth;         // branch ends closer than this are joined
constexpr int kLambdaSteps = 1000;                  // wavelength steps of a diagram branch
constexpr float kDegreesPerRadian = 57.295757f;     // of the diagram's psi values
constexpr float kMissing = 1.0e20f;                 // a measured step without a value
constexpr float kTextHeight = 0.5f;                 // passed to symbol and number, not used by them
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();  // a step that draws nothing

// Diagram rows of one part of the page (about 13 KB of text a row), slots of parts for each
// thread (room for the parts drawn and those waiting to be written), and the bytes of the pieces
// the page is written in.
constexpr std::size_t kPartRows = 4;
constexpr std::size_t kSlotsPerThread = 3;
constexpr std::size_t kPieceBytes = 256 * 1024;

// Font names and field codes of `number`.
constexpr std::string_view kTimesBold = "Times-Bold";
constexpr std::string_view kTimesRoman = "Times-Roman";
constexpr std::string_view kSymbolFont = "Symbol";
constexpr int kInteger = -1;

// The y of value in a band from base (value low) to base + height (value high); the band's
// base when it has no height (high not above low), so that nothing is divided by zero.
float band_y(float value, float low, float high, float base, float height) {
  if (!(high > low))
    return base;
  return static_cast<float>(base + static_cast<double>(height) * (static_cast<double>(value) - low) /
                                       (static_cast<double>(high) - low));
}

// num / den; 0 when den is 0 or the quotient is not a finite number.
float ratio_or_zero(float num, float den) {
  if (den == 0.0f)
    return 0.0f;
  const float q = num / den;
  return std::isfinite(q) ? q : 0.0f;
}

// The nearest integer (halves away from zero), or -1 (no such code) when value has none.
int nearest_code(float value) {
  if (!(std::fabs(value) < 1.0e6f))
    return -1;
  return static_cast<int>(std::lround(value));
}

// dd . mm . yy of three clock values, each as two digits with a leading zero.
std::string two_digit_triple(int a, int b, int c) {
  auto two = [](int v) { return std::clamp(v < 0 ? -v : v, 0, 99); };
  char text[16];
  std::snprintf(text, sizeof text, "%02d . %02d . %02d", two(a), two(b), two(c % 100));
  return text;
}

void to_border(float& x) { x = std::fabs(x - kLeft) >= std::fabs(x - kRight) ? kRight : kLeft; }

// --- the psi-lambda diagram ---

float diagram_y(const DiagramFrame& f, float lambda) {
  const float half = 0.5f * (f.lammax - f.lammin);
  if (!(half > 0.0f))
    return kDiagramBottom;  // an empty band: every wavelength at the bottom edge
  return kDiagramBottom + (lambda - f.lammin) / half;
}

float diagram_x(const DiagramFrame& f, float psi) { return kLeft + ratio_or_zero(psi - f.psia, f.xscale); }

bool in_scan(const DiagramFrame& f, float psi) { return f.psia < psi && psi <= f.psie; }

// The wavelength of step i of a branch, Angstrom.
float branch_lambda(const DiagramFrame& f, int i) {
  if (i == kLambdaSteps)
    return f.lammax;
  return f.lammin + static_cast<float>(i) * std::fabs(f.lammax - f.lammin) * 0.001f;
}

void draw_branch(Plotter& p, const DiagramBranch& b) {
  if (!b.x.empty())
    p.line1(b.x, b.y, kWidth);
}

void clear_for_steps(DiagramBranch& b) {
  b.x.clear();
  b.y.clear();
  b.x.reserve(kLambdaSteps + 1);
  b.y.reserve(kLambdaSteps + 1);
}

// The border moves of the branch ends, and whether the two branches are joined.
void place_ends(DiagramRow& out) {
  DiagramBranch& b1 = out.plus;
  DiagramBranch& b2 = out.minus;
  if (b1.x.empty() != b2.x.empty()) {
    // One branch alone: both its ends go to the nearer border unless they lie on the bottom
    // (first point) or the top (last point) of the diagram.
    DiagramBranch& b = b1.x.empty() ? b2 : b1;
    if (b.y.back() != kDiagramTop)
      to_border(b.x.back());
    if (b.y.front() != kDiagramBottom)
      to_border(b.x.front());
  } else if (!b1.x.empty()) {
    for (DiagramBranch* b : {&b1, &b2})
      if (b->y.front() != kDiagramBottom)
        to_border(b->x.front());
    if (std::fabs(b1.x.back() - b2.x.back()) < kJoinLimit) {
      out.joined = true;  // the two psi values of the event merge here
    } else {
      for (DiagramBranch* b : {&b1, &b2})
        if (b->y.back() != kDiagramTop)
          to_border(b->x.back());
    }
  }
}

}  // namespace

DiagramSteps diagram_steps(const DiagramFrame& f) {
  DiagramSteps steps;
  for (int i = 0; i <= kLambdaSteps; ++i) {
    const float lambda = branch_lambda(f, i);
    if (!(lambda > 0.0f))
      continue;
    const float s = 1.0f / lambda;
    steps.s2.push_back(s * s);
    steps.reach.push_back(4.0f * s * s);
    steps.y.push_back(diagram_y(f, lambda));
  }
  steps.count = steps.s2.size();
  const std::size_t filled = (steps.count + 3) / 4 * 4;
  steps.s2.resize(filled, kNaN);
  steps.reach.resize(filled, kNaN);
  steps.y.resize(filled, kNaN);
  return steps;
}

// The terms of each step are those of the formulas as written, s * s - h / 4 and
// 0.5 (g - proj) / w, with the parts that do not change along a row taken once: the same floats.
void diagram_row_by_steps(const DiagramFrame& f, const DiagramSteps& steps, const PsiLambdaRow& row,
                          DiagramRow& out) {
  const float az = row[0], g = row[1], h = row[2], proj = row[3], rho2 = row[4];
  const float h4 = h / 4.0f;
  const float half_gp = 0.5f * (g - proj);
  clear_for_steps(out.plus);
  clear_for_steps(out.minus);
  out.joined = false;
  for (std::size_t i = 0; i < steps.count; ++i) {
    if (!(g <= steps.reach[i]))
      continue;  // the secondary vector does not reach the Ewald sphere
    const float w = std::sqrt(rho2 * (steps.s2[i] - h4));
    if (!(w > 0.0f))
      continue;  // q would be infinite or not a number
    const float q = half_gp / w;
    if (!(q >= -1.0f && q <= 1.0f))
      continue;
    const float beta = std::acos(q);
    const float plus = fold_psi((az + beta) * kDegreesPerRadian + f.psid, f.radkind, f.psia);
    const float minus = fold_psi((az - beta) * kDegreesPerRadian + f.psid, f.radkind, f.psia);
    const float y = steps.y[i];
    if (in_scan(f, plus)) {
      out.plus.x.push_back(diagram_x(f, plus));
      out.plus.y.push_back(y);
    }
    if (in_scan(f, minus)) {
      out.minus.x.push_back(diagram_x(f, minus));
      out.minus.y.push_back(y);
    }
  }
  place_ends(out);
}

#if defined(__SSE2__)

namespace {

// Four steps at a time in SSE2, whose operations round each lane as the scalar ones do (no fused
// multiply-add): the cosines of the steps, their arc cosines one by one (the library's), then the
// folded psi values and their x, NaN where a step draws nothing, then the branches in order.
using Lanes = __m128;

Lanes select(Lanes mask, Lanes a, Lanes b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// fold_psi of four values.
Lanes fold_lanes(Lanes psi, bool to_positive) {
  const Lanes turn = _mm_set1_ps(360.0f);
  const Lanes outside = _mm_or_ps(_mm_cmpgt_ps(psi, _mm_set1_ps(180.0f)), _mm_cmplt_ps(psi, _mm_set1_ps(-180.0f)));
  const Lanes shift = select(_mm_cmpge_ps(psi, _mm_setzero_ps()), turn, _mm_set1_ps(-360.0f));
  psi = select(outside, _mm_sub_ps(psi, shift), psi);
  if (to_positive)
    psi = select(_mm_cmplt_ps(psi, _mm_setzero_ps()), _mm_add_ps(psi, turn), psi);
  return psi;
}

// diagram_x of four psi values where they lie in the scan, NaN elsewhere.
Lanes x_lanes(const DiagramFrame& f, Lanes psi) {
  const Lanes inside = _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(f.psia), psi), _mm_cmple_ps(psi, _mm_set1_ps(f.psie)));
  Lanes ratio = _mm_setzero_ps();  // ratio_or_zero
  if (f.xscale != 0.0f) {
    const Lanes q = _mm_div_ps(_mm_sub_ps(psi, _mm_set1_ps(f.psia)), _mm_set1_ps(f.xscale));
    const Lanes magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), q);
    ratio = _mm_and_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity())), q);
  }
  return select(inside, _mm_add_ps(_mm_set1_ps(kLeft), ratio), _mm_set1_ps(kNaN));
}

}  // namespace

void diagram_row(const DiagramFrame& f, const DiagramSteps& steps, const PsiLambdaRow& row, DiagramRow& out) {
  const float az = row[0], g = row[1], h = row[2], proj = row[3], rho2 = row[4];
  const std::size_t filled = steps.s2.size();
  out.beta.resize(filled);
  out.plus_x.resize(filled);
  out.minus_x.resize(filled);
  // The cosine of each step, NaN where the step has none within -1 .. 1.
  const Lanes g4 = _mm_set1_ps(g), rho2_4 = _mm_set1_ps(rho2), h4 = _mm_set1_ps(h / 4.0f);
  const Lanes half_gp = _mm_set1_ps(0.5f * (g - proj));
  for (std::size_t i = 0; i < filled; i += 4) {
    const Lanes w = _mm_sqrt_ps(_mm_mul_ps(rho2_4, _mm_sub_ps(_mm_loadu_ps(&steps.s2[i]), h4)));
    const Lanes q = _mm_div_ps(half_gp, w);
    Lanes valid = _mm_and_ps(_mm_cmple_ps(g4, _mm_loadu_ps(&steps.reach[i])), _mm_cmpgt_ps(w, _mm_setzero_ps()));
    valid = _mm_and_ps(valid, _mm_and_ps(_mm_cmpge_ps(q, _mm_set1_ps(-1.0f)), _mm_cmple_ps(q, _mm_set1_ps(1.0f))));
    _mm_storeu_ps(&out.beta[i], select(valid, q, _mm_set1_ps(kNaN)));
  }
  for (std::size_t i = 0; i < steps.count; ++i)
    if (!std::isnan(out.beta[i]))
      out.beta[i] = std::acos(out.beta[i]);
  const Lanes az4 = _mm_set1_ps(az), degrees = _mm_set1_ps(kDegreesPerRadian), psid = _mm_set1_ps(f.psid);
  const bool to_positive = f.radkind > 0 && f.psia >= 0;
  for (std::size_t i = 0; i < filled; i += 4) {
    const Lanes beta = _mm_loadu_ps(&out.beta[i]);
    const Lanes plus = fold_lanes(_mm_add_ps(_mm_mul_ps(_mm_add_ps(az4, beta), degrees), psid), to_positive);
    const Lanes minus = fold_lanes(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(az4, beta), degrees), psid), to_positive);
    _mm_storeu_ps(&out.plus_x[i], x_lanes(f, plus));
    _mm_storeu_ps(&out.minus_x[i], x_lanes(f, minus));
  }
  clear_for_steps(out.plus);
  clear_for_steps(out.minus);
  out.joined = false;
  for (std::size_t i = 0; i < steps.count; ++i) {
    if (!std::isnan(out.plus_x[i])) {
      out.plus.x.push_back(out.plus_x[i]);
      out.plus.y.push_back(steps.y[i]);
    }
    if (!std::isnan(out.minus_x[i])) {
      out.minus.x.push_back(out.minus_x[i]);
      out.minus.y.push_back(steps.y[i]);
    }
  }
  place_ends(out);
}

#else

void diagram_row(const DiagramFrame& f, const DiagramSteps& steps, const PsiLambdaRow& row, DiagramRow& out) {
  diagram_row_by_steps(f, steps, row, out);
}

#endif

DiagramRow diagram_row(const DiagramFrame& frame, const PsiLambdaRow& row) {
  DiagramRow out;
  diagram_row(frame, diagram_steps(frame), row, out);
  return out;
}

bool page_is_drawn(std::int32_t nadded, float Imaxcalc, float Imincalc) {
  return nadded >= 1 && Imaxcalc > Imincalc;
}

namespace {

// --- the page, part by part ---

void title_and_clock(Plotter& p, const ScanPageInput& in) {
  p.plots();
  p.newpen(0);
  p.fonts(0.5f, kTimesBold);
  p.symbol(1.0f, 20.5f, kTextHeight, in.title, 0.0f, 80);
  p.fonts(0.5f, kTimesRoman);
  if (!in.azimuth.empty()) p.symbol(1.0f, 21.1f, kTextHeight, in.azimuth, 0.0f, static_cast<int>(in.azimuth.size()));
  p.transl(-kPanelShift, 0.0f);
  const PageClock& c = in.clock;
  p.symbol(22.0f, 20.0f, kTextHeight, "Date:", 0.0f, 5);
  p.symbol(23.5f, 20.0f, kTextHeight, two_digit_triple(c.day, c.month, c.year), 0.0f, 12);
  p.symbol(22.0f, 19.4f, kTextHeight, "Time:", 0.0f, 5);
  p.symbol(23.5f, 19.4f, kTextHeight, two_digit_triple(c.hour, c.minute, c.second), 0.0f, 12);
}

void primary_panel(Plotter& p, const ScanPageInput& in) {
  p.fonts(0.5f, kTimesBold);
  p.symbol(22.0f, 18.5f, kTextHeight, "hkl-prim:", 0.0f, 9);
  p.number(25.2f, 18.5f, kTextHeight, static_cast<float>(in.h), 0.0f, kInteger);
  p.number(26.2f, 18.5f, kTextHeight, static_cast<float>(in.k), 0.0f, kInteger);
  p.number(27.2f, 18.5f, kTextHeight, static_cast<float>(in.l), 0.0f, kInteger);
  p.fonts(0.5f, kSymbolFont);
  p.symbol(22.0f, 17.5f, kTextHeight, "l:", 0.0f, 2);  // lambda
  p.symbol(22.0f, 16.8f, kTextHeight, "q-", 0.0f, 2);  // theta
  p.symbol(22.0f, 15.6f, kTextHeight, "j-", 0.0f, 2);  // phi
  p.fonts(0.5f, kTimesRoman);
  if (in.radtype == "dl")
    p.number(23.0f, 17.5f, kTextHeight, 0.5f * (in.lammin + in.lammax), 0.0f, 64);
  else
    p.symbol(23.0f, 17.5f, kTextHeight, in.radtype, 0.0f, 2);
  p.symbol(22.5f, 16.8f, kTextHeight, "prim:", 0.0f, 5);
  p.number(24.0f, 16.8f, kTextHeight, in.theta_prim, 0.0f, 52);
  p.symbol(22.0f, 16.2f, kTextHeight, "F-prim:", 0.0f, 7);
  p.number(24.0f, 16.2f, kTextHeight, in.f, 0.0f, 72);
  p.symbol(22.5f, 15.6f, kTextHeight, "prim:", 0.0f, 5);
  p.number(24.0f, 15.6f, kTextHeight, in.phi, 0.0f, 72);
}

void simulation_panel(Plotter& p, const ScanPageInput& in) {
  p.fonts(0.5f, kTimesBold);
  p.symbol(22.0f, 11.8f, kTextHeight, "Simulation calculated with", 0.0f, 26);
  p.fonts(0.4f, kTimesRoman);
  // Without steps per degree the width is infinite, which number refuses as too large.
  const float step_width = in.zsw != 0.0f ? 1.0f / in.zsw : std::numeric_limits<float>::infinity();
  struct Entry {
    float y;
    std::string_view label;
    float value;
    int code;
  };
  const Entry entries[] = {
      {11.1f, "step-width", step_width, 53},
      {10.6f, "divergence-p", in.diverp, 53},
      {10.1f, "divergence-s", in.divers, 53},
      {9.6f, "mosaic-radius", in.radius, in.radius < 10.0f ? 53 : 50},
      {9.1f, "mosaic-spread", in.eta, 53},
  };
  for (const Entry& e : entries) {
    p.symbol(22.0f, e.y, kTextHeight, e.label, 0.0f, 14);
    p.number(25.5f, e.y, kTextHeight, e.value, 0.0f, e.code);
  }
  p.fonts(0.5f, kTimesBold);
  if (in.nnn > 0) {
    p.symbol(22.0f, 8.6f, kTextHeight, "nnn", 0.0f, 14);
    p.number(25.5f, 8.6f, kTextHeight, static_cast<float>(in.nnn), 0.0f, 50);
  } else {
    p.symbol(22.0f, 8.4f, kTextHeight, "without interference term,", 0.0f, 26);
  }
  p.symbol(22.0f, 7.8f, kTextHeight, "taking into account events", 0.0f, 26);
  p.symbol(22.0f, 7.2f, kTextHeight, "with I (cps) >", 0.0f, 14);
  p.number(25.0f, 7.2f, kTextHeight, in.dru001, 0.0f, 74);
}

// The extremes as they came from the statistics (before zeimax tops the bands).
void extremes_panel(Plotter& p, const ScanPageInput& in) {
  p.fonts(0.5f, kTimesRoman);
  auto entry = [&p](float y, std::string_view label, float value) {
    p.symbol(22.0f, y, kTextHeight, label, 0.0f, 15);
    p.number(25.3f, y, kTextHeight, value, 0.0f, 92);
  };
  if (in.havescan > 0) {
    entry(14.6f, "Imax-obs (cps):", in.Imaxobs);
    entry(14.0f, "Imin-obs (cps):", in.Iminobs);
  }
  entry(6.2f, "Imax-calc(cps):", in.Imaxcalc);
  entry(5.6f, "Imin-calc(cps):", in.Imincalc);
}

void scan_frame(Plotter& p, const ScanPageInput& in) {
  p.transl(kPanelShift, 0.0f);
  p.frame(1, kLeft, kRight, kFrameBottom, kFrameTop);
  p.fonts(0.5f, kTimesRoman);
  if (in.havescan == 1) {
    p.symbol(0.7f, 15.5f, kTextHeight, "I-obs (cps)", 90.0f, 12);
    p.symbol(0.7f, 7.5f, kTextHeight, "I-calc (cps)", 90.0f, 12);
  } else {
    p.symbol(0.7f, 15.5f, kTextHeight, "I-calc (cps)", 90.0f, 12);
  }
}

// A level mark: ticks outside both sides of the frame and the label on the left, the label
// at `label_y` (cm) when that differs from the level.
void level_mark(Plotter& p, float y, std::string_view label, float label_y) {
  p.plot(0.7f, y, 3);
  p.plot(kLeft, y, 2);
  p.symbol(-0.3f, label_y, kTextHeight, label, 0.0f, 5);
  p.plot(kRight, y, 3);
  p.plot(21.3f, y, 2);
}

void level_mark(Plotter& p, float y, std::string_view label) { level_mark(p, y, label, y); }

// Where the "Iprim" label goes: at its level, but at least a line (cm) away from the
// "Imin" and "Imax" labels of the band, so that close levels do not overprint.
float primary_label_y(float y, float base, float top) {
  constexpr float kLabelLine = 0.5f;  // cm, the height of a 14-point line
  if (top - base < 3.0f * kLabelLine) return y;
  return std::clamp(y, base + kLabelLine, top - kLabelLine);
}

// The scales of the bands: zeimax, when given, tops both.
struct Scales {
  float xscale;      // degrees per cm
  float dx;          // cm per scan step
  float hp;          // band height, cm
  float Imaxcalc;    // top of the calculated band, counts per second
  float Imaxobs;     // top of the measured band, counts per second
};

Scales page_scales(const ScanPageInput& in) {
  Scales s{};
  s.xscale = 0.05f * (in.psie - in.psia);
  s.dx = ratio_or_zero(1.0f, in.zsw * s.xscale);
  s.hp = in.havescan == 1 ? kBandWithScan : kBandAlone;
  s.Imaxcalc = in.zeimax > 0.0f ? in.zeimax : in.Imaxcalc;
  s.Imaxobs = in.zeimax > 0.0f ? in.zeimax : in.Imaxobs;
  return s;
}

void calculated_band(Plotter& p, const ScanPageInput& in, const Scales& s) {
  p.newpen(0);
  auto y_of = [&](float value) { return band_y(value, in.Imincalc, s.Imaxcalc, kCalcBase, s.hp); };
  std::vector<float> y(in.aint.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = y_of(std::min(in.aint[i], s.Imaxcalc));
  level_mark(p, y_of(in.Iprimscan), "Iprim", primary_label_y(y_of(in.Iprimscan), kCalcBase, kCalcBase + s.hp));
  level_mark(p, kCalcBase + s.hp, "Imax");
  level_mark(p, kCalcBase, "Imin");
  p.symbol(21.5f, 5.0f, kTextHeight, "Iprim-calc(cps):", 0.0f, 16);
  p.number(24.8f, 5.0f, kTextHeight, in.Iprimscan, 0.0f, 92);
  p.line(s.dx, y);
}

void measured_band(Plotter& p, const ScanPageInput& in, const Scales& s) {
  const float base = s.hp + kObsGap;
  const float top = 2.0f * s.hp + kObsGap;
  auto y_of = [&](float value) { return band_y(value, in.Iminobs, s.Imaxobs, base, s.hp); };
  p.newpen(1);
  std::vector<float> y(in.aintm.size());
  for (std::size_t i = 0; i < y.size(); ++i)
    y[i] = in.aintm[i] < kMissing ? y_of(std::min(in.aintm[i], s.Imaxobs)) : in.aintm[i];
  p.newpen(0);
  if (in.Imeasprim > in.Iminobs)
    level_mark(p, y_of(in.Imeasprim), "Iprim", primary_label_y(y_of(in.Imeasprim), base, top));
  level_mark(p, top, "Imax");
  level_mark(p, base, "Imin");
  p.symbol(21.5f, 13.4f, kTextHeight, "Iprim-obs (cps):", 0.0f, 16);
  p.number(24.8f, 13.4f, kTextHeight, in.Imeasprim, 0.0f, 92);
  p.newpen(1);
  p.line2(s.dx, y, in.psishift);
  if (in.radkind == 0) {
    // Error bars of the maximum and the minimum, hanging from the top of the band; none
    // (zero length) when the band has no positive top.
    const float bars[][2] = {{19.0f, in.sigmaxobs}, {20.0f, in.sigminobs}};
    for (const auto& bar : bars) {
      p.plot(bar[0], top, 3);
      p.plot(bar[0], top - s.hp * ratio_or_zero(bar[1], s.Imaxobs), 2);
    }
  }
}

DiagramFrame diagram_frame(const ScanPageInput& in, const Scales& s) {
  return {in.psia, in.psie, s.xscale, in.lammin, in.lammax, in.psid, in.radkind};
}

// One row of the psi-lambda table: its dash pattern, the join of its branch ends, its branches.
// Each row starts with its dash pattern and its join with a move, so nothing of the plotter's
// state passes from one row to the next.
void draw_diagram_row(Plotter& p, const DiagramFrame& frame, const DiagramSteps& steps, const PsiLambdaRow& row,
                      DiagramRow& r) {
  p.dash(nearest_code(row[5]));
  diagram_row(frame, steps, row, r);
  if (r.joined) {
    p.plot(r.plus.x.back(), r.plus.y.back(), 3);
    p.plot(r.minus.x.back(), r.minus.y.back(), 2);
  }
  draw_branch(p, r.plus);
  draw_branch(p, r.minus);
}

// The frame of the diagram and the lines of the two wavelength components' bands.
void diagram_head(Plotter& p, const ScanPageInput& in) {
  p.newpen(0);
  p.frame(1, kLeft, kRight, kDiagramBottom, kDiagramTop);
  p.dash(0);
  // The upper end of the first component's band and the lower end of the second's; on the
  // frame when the wavelength band is empty.
  const float d = in.lammax - in.lammin;
  const float band1 = d > 0.0f ? ratio_or_zero(2.0f * in.hw1 * 2.0f, d) : 0.0f;
  const float band2 = d > 0.0f ? ratio_or_zero(2.0f * in.hw2 * 2.0f, d) : 0.0f;
  for (float y : {kDiagramBottom + band1, kDiagramTop - band2}) {
    p.plot(kLeft, y, 3);
    p.plot(kRight, y, 2);
  }
  p.dash(1);
}

// The axis and the legend under the diagram.
void diagram_foot(Plotter& p, const ScanPageInput& in, const Scales& s) {
  p.dash(0);
  p.fonts(0.5f, kSymbolFont);
  p.axis(kLeft, kDiagramBottom, "y", -1, kWidth, 0.0f, in.psia, s.xscale);  // psi
  p.fonts(0.5f, kSymbolFont);
  p.symbol(0.5f, 3.2f, kTextHeight, "l", 0.0f, 1);  // lambda
  p.transl(-kPanelShift, 0.0f);
  p.symbo1(in.nlisted, in.ninrange, in.drumin);
}

// The room of one slot of the middle of the page: the text of a part, and a plotter and a row's
// branches that keep their memory from part to part.
struct PartSlot {
  PartSlot() = default;
  PartSlot(const PartSlot&) = delete;  // the plotter writes to this slot's text
  PartSlot& operator=(const PartSlot&) = delete;
  textio::StringOutput text;
  Plotter rows{text};
  DiagramRow row;
};

// The middle of the page, drawn in parts on `threads` threads and written in their order: the
// calculated band, the measured band, the head of the diagram, then its rows a few at a time.
// Each part has a plotter of its own; each part starts its strokes with a move and sets what
// it needs of the PostScript state, so the page is the same as when one plotter draws it all,
// and for any number of threads. The messages of the bands are appended to `messages`.
void middle_parts(textio::OutputUnit& page, const ScanPageInput& in, const Scales& s, int threads,
                  std::vector<PlotMessage>& messages) {
  const DiagramFrame frame = diagram_frame(in, s);
  const DiagramSteps steps = diagram_steps(frame);
  const std::span<const PsiLambdaRow> rows(in.psilam);
  const std::size_t row_parts = (rows.size() + kPartRows - 1) / kPartRows;
  const bool with_scan = in.havescan == 1;
  const std::size_t calculated = 0, measured = 1, head = with_scan ? 2 : 1, first_rows = head + 1;
  const std::size_t count = first_rows + row_parts;
  const std::size_t slots = kSlotsPerThread * static_cast<std::size_t>(thread_count(threads));
  std::vector<PartSlot> room(std::min(slots, count));
  std::vector<PlotMessage> band_messages[2];
  write_parts_in_order(page, count, room.size(), threads, [&](std::size_t part, std::size_t slot) -> std::string_view {
    PartSlot& r = room[slot];
    r.text.clear();
    if (part < head) {
      Plotter p(r.text);
      if (part == calculated)
        calculated_band(p, in, s);
      else if (part == measured)
        measured_band(p, in, s);
      band_messages[part] = p.messages();
    } else if (part == head) {
      Plotter p(r.text);
      diagram_head(p, in);
    } else {
      const std::size_t first = (part - first_rows) * kPartRows;
      const std::size_t last = std::min(rows.size(), first + kPartRows);
      for (std::size_t i = first; i < last; ++i) draw_diagram_row(r.rows, frame, steps, rows[i], r.row);
    }
    return r.text.text();
  });
  for (const auto& m : band_messages) messages.insert(messages.end(), m.begin(), m.end());
}

}  // namespace

std::vector<PlotMessage> uplot(const ScanPageInput& in, textio::OutputUnit& page, int threads) {
  PieceWriter pieces(page, kPieceBytes);
  Plotter p(pieces);
  title_and_clock(p, in);
  primary_panel(p, in);
  simulation_panel(p, in);
  extremes_panel(p, in);
  scan_frame(p, in);
  const Scales s = page_scales(in);
  std::vector<PlotMessage> messages = p.messages();
  const std::size_t before_middle = messages.size();
  middle_parts(pieces, in, s, threads, messages);
  diagram_foot(p, in, s);
  p.plot(0.0f, 0.0f, 999);
  pieces.finish();
  messages.insert(messages.end(), p.messages().begin() + static_cast<std::ptrdiff_t>(before_middle),
                  p.messages().end());
  return messages;
}

}  // namespace korva::plot
