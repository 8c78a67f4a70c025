// The azimuth frame: event positions with a chosen reference against the closed form of You's psi.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "crystal/angles.h"
#include "engine/azimuth_frame.h"
#include "engine_fixture.h"

namespace korva {
namespace {

using V3 = std::array<double, 3>;

V3 operator-(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 scaled(V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
V3 unit(V3 a) { return scaled(a, 1 / std::sqrt(dot(a, a))); }

// Cartesian reciprocal basis (1/Angstrom, no 2 pi) of a cell, built from the direct basis
// independently of the engine's metric.
struct CartesianLattice {
  V3 as, bs, cs;
  V3 of(V3 hkl) const {
    return {hkl[0] * as[0] + hkl[1] * bs[0] + hkl[2] * cs[0], hkl[0] * as[1] + hkl[1] * bs[1] + hkl[2] * cs[1],
            hkl[0] * as[2] + hkl[1] * bs[2] + hkl[2] * cs[2]};
  }
};

CartesianLattice cartesian_lattice(const Cell& c) {
  const double r = kPi / 180;
  const double ca = std::cos(c.alpha * r), cb = std::cos(c.beta * r), cg = std::cos(c.gamma * r), sg = std::sin(c.gamma * r);
  const V3 a{c.a, 0, 0}, b{c.b * cg, c.b * sg, 0};
  const double cx = c.c * cb, cy = c.c * (ca - cb * cg) / sg;
  const V3 cc{cx, cy, std::sqrt(c.c * c.c - cx * cx - cy * cy)};
  const double v = dot(a, cross(b, cc));
  return {scaled(cross(b, cc), 1 / v), scaled(cross(cc, a), 1 / v), scaled(cross(a, b), 1 / v)};
}

// The notes' closed form: psi (degrees, -180..180) of both events of secondary g, with
// e1 = unit(n_perp), e2 = h x e1, k0 = K[-sin(th) h + cos(th)(cos(psi) e1 - sin(psi) e2)].
struct ClosedForm {
  bool found = false;
  double psi[2] = {0, 0};
  double cosine = 0;  // the arc cosine's argument (near +-1 the positions are ill-conditioned)
};

ClosedForm closed_form(const CartesianLattice& L, V3 h, V3 n, V3 g_hkl, double lam) {
  const V3 hv = L.of(h), hh = unit(hv), nv = L.of(n);
  const V3 e1 = unit(nv - scaled(hh, dot(nv, hh))), e2 = cross(hh, e1);
  const double K = 1 / lam, sth = std::sqrt(dot(hv, hv)) / (2 * K), cth = std::sqrt(1 - sth * sth);
  const V3 g = L.of(g_hkl);
  const double gz = dot(g, hh), g1 = dot(g, e1), g2 = dot(g, e2), R = std::hypot(g1, g2);
  ClosedForm f;
  f.cosine = (2 * K * sth * gz - dot(g, g)) / (2 * K * cth * R);
  if (std::fabs(f.cosine) > 1) return f;
  f.found = true;
  const double b = std::acos(f.cosine), phi0 = std::atan2(g2, g1);
  for (int s = 0; s < 2; ++s) f.psi[s] = std::remainder((s == 0 ? b - phi0 : -b - phi0) * 180 / kPi, 360.0);
  return f;
}

double angle_gap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// The fixture crystal with another cell, one wavelength.
RunState crystal_with_cell(const Cell& cell, int h, int k, int l, float lam) {
  RunState d = testing::cubic_crystal(4, {{0, 0, 0}}, h, k, l);
  d.cell = cell;
  d.metric = cell_metric(cell);
  d.beam.alam1 = lam;
  d.beam.alam2 = lam;
  const double dstar = std::sqrt(reciprocal_length_sq(d.metric, h, k, l));
  d.primary.stlprim = static_cast<float>(dstar / 2);
  d.primary.dprim = static_cast<float>(1 / dstar);
  return d;
}

using Events = std::map<std::tuple<int, int, int>, std::array<float, 2>>;

// Every event pair of the first pass, placed in the frame of `choice`.
Events events_in_frame(const RunState& d, const AzimuthChoice& choice) {
  const testing::PassSetUp s = testing::set_up_pass(d, 1);
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  const AzimuthFrame frame = azimuth_frame(g, d.primary, d.ub, choice);
  StructureFactorCache sf;
  StructureFactorCalculator calculator = testing::calculator_of(d);
  Events out;
  search_events(d.primary, frame.reference, PsiFrame{frame.psid, 0, -180}, g, s.pc, sf, calculator,
                [&](const EventPair& ev) {
                  out[{ev.hs, ev.ks, ev.ls}] = {ev.psi_plus, ev.psi_minus};
                  return true;
                });
  return out;
}

// psi of a secondary's two events in the frame of the choice, from the closed form.
std::array<double, 2> expected_psi(const ClosedForm& f, const AzimuthChoice& c) {
  return {c.sense * f.psi[0] + c.offset, c.sense * f.psi[1] + c.offset};
}

struct FrameCase {
  const char* crystal;
  Cell cell;
  std::array<int, 3> h;
  V3 n;
  int sense;
  double offset;
};

TEST(AzimuthFrame, EventPositionsMatchTheClosedFormInEveryCrystalSystem) {
  const FrameCase cases[] = {
      {"cubic", {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, {0, 0, 4}, {1, 0, 0}, 1, 0},
      {"cubic", {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, {1, 1, 1}, {0, 0, 1}, -1, 0},
      {"cubic", {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, {2, 2, 2}, {1, -1, 0}, 1, 37.5},
      {"hexagonal", {4.9134f, 4.9134f, 5.4052f, 90, 90, 120}, {1, 0, 1}, {0, 0, 1}, 1, 0},
      {"hexagonal", {4.9134f, 4.9134f, 5.4052f, 90, 90, 120}, {0, 0, 3}, {1, 0, 0}, -1, -120},
      {"monoclinic", {8.1f, 5.3f, 7.2f, 90, 104.5f, 90}, {0, 2, 0}, {1, 0, 1}, 1, 0},
      {"monoclinic", {8.1f, 5.3f, 7.2f, 90, 104.5f, 90}, {2, 0, -1}, {0, 1, 0}, -1, 10},
      {"triclinic", {6.2f, 7.1f, 8.3f, 78.5f, 95.2f, 103.7f}, {1, 1, 0}, {0, 0, 1}, 1, 0},
      {"triclinic", {6.2f, 7.1f, 8.3f, 78.5f, 95.2f, 103.7f}, {1, -1, 2}, {2, 1, 0.5}, -1, 200},
  };
  const float lam = 1.540559f;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(std::string(c.crystal) + " h " + std::to_string(c.h[0]) + std::to_string(c.h[1]) +
                 std::to_string(c.h[2]) + " sense " + std::to_string(c.sense));
    const RunState d = crystal_with_cell(c.cell, c.h[0], c.h[1], c.h[2], lam);
    const AzimuthChoice choice{V3{c.n}, c.sense, c.offset};
    ASSERT_EQ(azimuth_choice_problem(choice, reciprocal_metric(d.metric), d.primary), "");
    const Events events = events_in_frame(d, choice);
    ASSERT_GT(events.size(), 10u);
    const CartesianLattice L = cartesian_lattice(c.cell);
    int compared = 0;
    for (const auto& [hkl, psi] : events) {
      const auto [hs, ks, ls] = hkl;
      const ClosedForm f = closed_form(L, {double(c.h[0]), double(c.h[1]), double(c.h[2])}, c.n,
                                       {double(hs), double(ks), double(ls)}, lam);
      // Near grazing (|cos| near 1) the engine's single-precision pair geometry moves an event by
      // more than 0.001 degrees whatever the frame (0.0017 at |cos| = 0.997): such events are left out.
      if (!f.found || std::fabs(f.cosine) > 0.99) continue;
      const std::array<double, 2> want = expected_psi(f, choice);
      // The pair's two events, in either order.
      const double straight = std::max(angle_gap(psi[0], want[0]), angle_gap(psi[1], want[1]));
      const double crossed = std::max(angle_gap(psi[0], want[1]), angle_gap(psi[1], want[0]));
      EXPECT_LT(std::min(straight, crossed), 0.001) << hs << " " << ks << " " << ls << ": " << psi[0] << ", "
                                                    << psi[1] << " against " << want[0] << ", " << want[1] << " c " << f.cosine;
      ++compared;
    }
    EXPECT_GT(compared, 10);
  }
}

TEST(AzimuthFrame, SiliconZeroZeroFourOfTheNotes) {
  // a = 5.4309 A, 8.048 keV, n = (1 0 0): (1 1 3) at +38.0047 and -128.0047, (-1 -1 3) at
  // +51.9953 and -141.9953; the other sense mirrors them, an offset moves them.
  const float lam = static_cast<float>(12.398419843320026 / 8.048);
  const RunState d = crystal_with_cell({5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, 0, 0, 4, lam);
  struct { int sense; double offset; } frames[] = {{1, 0}, {-1, 0}, {1, 90}, {-1, -45}};
  for (const auto& fr : frames) {
    const Events ev = events_in_frame(d, AzimuthChoice{V3{1, 0, 0}, fr.sense, fr.offset});
    const std::array<float, 2> a = ev.at({1, 1, 3}), b = ev.at({-1, -1, 3});
    auto has = [&](const std::array<float, 2>& psi, double want) {
      const double w = fr.sense * want + fr.offset;
      return std::min(angle_gap(psi[0], w), angle_gap(psi[1], w)) < 0.001;
    };
    EXPECT_TRUE(has(a, 38.0047) && has(a, -128.0047)) << fr.sense << " " << fr.offset << ": " << a[0] << " " << a[1];
    EXPECT_TRUE(has(b, 51.9953) && has(b, -141.9953)) << fr.sense << " " << fr.offset << ": " << b[0] << " " << b[1];
  }
}

TEST(AzimuthFrame, BuiltInRuleIsTheReferenceMinusR) {
  // Today's rule chooses r perpendicular to h (for 0 0 4: 1 0 0); its psi = 0 has the beams
  // along -r, i.e. it equals You's psi with the reference -r.
  const RunState d = crystal_with_cell({5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, 0, 0, 4, 1.540559f);
  const Events rule = events_in_frame(d, AzimuthChoice{});
  const Events minus_r = events_in_frame(d, AzimuthChoice{V3{-1, 0, 0}, 1, 0});
  ASSERT_EQ(rule.size(), minus_r.size());
  for (const auto& [hkl, psi] : rule) {
    const std::array<float, 2> other = minus_r.at(hkl);
    EXPECT_LT(std::max(angle_gap(psi[0], other[0]), angle_gap(psi[1], other[1])), 1e-4);
  }
}

TEST(AzimuthFrame, BuiltInFrameIsUnchangedWithoutAChoice) {
  const RunState d = crystal_with_cell({4, 4, 6, 90, 90, 120}, 1, 1, 1, 1.54f);
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  const std::array<float, 9> ub = {0.1f, 0.02f, 0, -0.03f, 0.2f, 0.01f, 0, 0.05f, 0.15f};
  const AzimuthFrame f = azimuth_frame(g, d.primary, ub, AzimuthChoice{});
  const ReferenceDirection r = reference_direction(g, d.primary);
  EXPECT_EQ(f.reference.refx, r.refx);
  EXPECT_EQ(f.reference.qsign, r.qsign);
  EXPECT_EQ(f.psid, diffractometer_psi_offset(ub, d.primary, r));
  // An offset adds to the matrix's shift (folded into -180..180); a reference replaces it.
  const AzimuthFrame shifted = azimuth_frame(g, d.primary, ub, AzimuthChoice{std::nullopt, 1, 350});
  EXPECT_NEAR(shifted.psid, half_turn_folded(f.psid + 350.0), 1e-4);
  EXPECT_EQ(azimuth_frame(g, d.primary, ub, AzimuthChoice{V3{1, 0, 0}, 1, 0}).psid, 0.0f);
}

TEST(AzimuthFrame, RefusesAReferenceThatIsZeroOrParallelToH) {
  const RunState d = crystal_with_cell({6.2f, 7.1f, 8.3f, 78.5f, 95.2f, 103.7f}, 1, -1, 2, 1.54f);
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  struct { AzimuthChoice c; const char* part; } cases[] = {
      {{V3{0, 0, 0}, 1, 0}, "is zero"},
      {{V3{2, -2, 4}, 1, 0}, "is parallel to the primary reflection 1 -1 2"},
      {{V3{-0.5, 0.5, -1}, 1, 0}, "is parallel"},
      {{V3{NAN, 0, 1}, 1, 0}, "not a number"},
      {{V3{1, 0, 0}, 0, 0}, "the psi sense is 0"},
      {{std::nullopt, 1, 400}, "the psi offset is 400"},
      {{std::nullopt, 1, INFINITY}, "the psi offset is inf"},
  };
  for (const auto& c : cases) EXPECT_NE(azimuth_choice_problem(c.c, g, d.primary).find(c.part), std::string::npos) << c.part;
  EXPECT_EQ(azimuth_choice_problem({V3{1, -1, 1.9}, -1, -360}, g, d.primary), "");
}

}  // namespace
}  // namespace korva
