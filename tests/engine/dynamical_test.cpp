// The perfect-crystal plate: energy conservation of the N-beam solution, its two-beam and
// kinematic limits, and the three-beam profile's dependence on the triplet phase.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "deck_fixture.h"
#include "engine/dynamical_scan.h"
#include "engine/nbeam_solver.h"
#include "engine/two_beam.h"

namespace korva {
namespace {

// A path that cannot be opened gives an empty string here, so the trouble shows only later, when
// the deck is searched or read.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string si222_deck() { return file_text(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2_noscan.inp"); }

// The same silicon crystal and beam (0.5612 Angstrom) with another primary (its F computed).
std::string silicon_deck(int h, int k, int l) {
  // The replacement works on the text of the 2 2 2 deck, so everything but the reflection line
  // stays as it is in the example file.
  std::string deck = si222_deck();
  // The example must hold this line to the last space. Otherwise find returns npos and replace
  // throws std::out_of_range.
  const std::string last = "2  2  2   1.5    0. 176.0   176.1";
  deck.replace(deck.find(last), last.size(),
               std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + "   0.0    0. 176.0   176.1");
  return deck;
}

// GaAs (F-43m, a = 5.6533 Angstrom) as eight explicit atoms in P1, primary h k l, Cu K-alpha1.
std::string gaas_deck(int h, int k, int l) {
  // The second set of four sites is the first moved by 1/4 1/4 1/4, for example 0 0.5 0.5 to 0.25
  // 0.75 0.75. The deck text below announces eight atoms, so both loops must go on adding four
  // each.
  std::string atoms;
  const char* fcc[4] = {"0.0 0.0 0.0", "0.0 0.5 0.5", "0.5 0.0 0.5", "0.5 0.5 0.0"};
  const char* fcc_shift[4] = {"0.25 0.25 0.25", "0.25 0.75 0.75", "0.75 0.25 0.75", "0.75 0.75 0.25"};
  for (int i = 0; i < 4; ++i) atoms += std::string("   1  1. ") + fcc[i] + "\n0.004 0.004 0.004 0.0 0.0 0.0\n";
  for (int i = 0; i < 4; ++i) atoms += std::string("   2  1. ") + fcc_shift[i] + "\n0.004 0.004 0.004 0.0 0.0 0.0\n";
  return "GaAs\ngaas.ps\n5.6533 5.6533 5.6533 90. 90. 90.\n1 1.540559 3.1356 1 1 1 58.19\n"
         "0.0024  0.0024  84.  84. 0.0\n0. 360. 10. 8  1. 0.\n1  8  2\nGa        0.0       0.0\n"
         "As        0.0       0.0\n" +
         atoms + std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + "   0.0    0. 0.0   0.1\n";
}

// The state is held by pointer, so it keeps its address when a Crystal is moved, and chi, declared
// after it, is destroyed first.
struct Crystal {
  std::unique_ptr<testing::DeckState> state;
  std::unique_ptr<Susceptibilities> chi;
};

// When the deck cannot be set up, chi stays null and the test failure is already recorded. Callers
// must check chi before they dereference it.
Crystal crystal_of(const std::string& deck, SusceptibilityOptions options = {}) {
  Crystal c;
  c.state = testing::set_up_deck(deck, {});
  if (!c.state) return c;
  const RunState& d = c.state->d;
  c.chi = std::make_unique<Susceptibilities>(d.cell, d.symmetry, d.atoms, d.tables, d.beam.alam1, options);
  return c;
}

DynamicalScanSetup scan_setup(const Crystal& c, double from, double to, double step) {
  const RunState& d = c.state->d;
  DynamicalScanSetup s;
  s.plate.hkl = {d.primary.h, d.primary.k, d.primary.l};
  s.frame = plate_azimuth_frame(*c.chi, d.metric, d.primary);
  // The step is added up in floating point, so the last azimuth can land slightly above the end.
  // The slack of 1e-9 keeps it: 0 to 60 by 0.01 gives 6001 azimuths.
  for (double p = from; p <= to + 1e-9; p += step) s.psi_deg.push_back(p);
  return s;
}

// The exit powers of all steps lie in one array. Those of a step run from first[step] up to but
// not including first[step + 1], so first needs one entry more than there are steps.
double row_sum(const DynamicalScan& scan, std::size_t step) {
  double sum = 0;
  for (std::size_t e = scan.powers.first[step]; e < scan.powers.first[step + 1]; ++e) sum += scan.powers.power[e];
  return sum;
}

// With absorption switched off, the exit powers of all beams at one azimuth must add up to the
// incident power, which is 1.
TEST(NBeamScan, ConservesEnergyWithoutAbsorptionForAnyThickness) {
  Crystal c = crystal_of(si222_deck(), {.absorption = false});
  ASSERT_TRUE(c.chi);
  for (double t_um : {0.5, 20.0, 2000.0}) {
    DynamicalScanSetup s = scan_setup(c, 0, 60, 0.01);
    // Micrometres to Angstrom, the unit of the wavelength: 0.5 becomes 5000.
    s.plate.thickness = t_um * 1e4;
    for (WavePolarisation pol : {WavePolarisation::sigma, WavePolarisation::pi}) {
      s.plate.polarisation = pol;
      const DynamicalScan scan = dynamical_scan(*c.chi, s);
      ASSERT_TRUE(scan.problem.empty()) << scan.problem;
      // These counts prove that the azimuth range really holds steps with three and with four
      // beams. Without them the test could pass on two-beam steps alone.
      int three = 0, four = 0;
      for (std::size_t i = 0; i < s.psi_deg.size(); ++i) {
        ASSERT_NEAR(row_sum(scan, i), 1.0, 1e-9) << "psi " << s.psi_deg[i] << ", N " << scan.beam_count[i];
        three += scan.beam_count[i] >= 3;
        four += scan.beam_count[i] >= 4;
      }
      EXPECT_GT(three, 10) << t_um;
      EXPECT_GT(four, 0) << t_um;
    }
  }
}

TEST(NBeamScan, EqualsTheTwoBeamCurveAwayFromEvents) {
  Crystal c = crystal_of(silicon_deck(0, 0, 4));
  ASSERT_TRUE(c.chi);
  DynamicalScanSetup s = scan_setup(c, 0, 60, 0.05);
  const DynamicalScan scan = dynamical_scan(*c.chi, s);
  ASSERT_TRUE(scan.problem.empty()) << scan.problem;
  // The curve is evaluated at one offset only, the one the scan itself used, so its entry 0
  // compares directly with every two-beam step.
  const RockingCurve rc = rocking_curve(*c.chi, s.plate, {scan.theta_urad});
  ASSERT_TRUE(rc.problem.empty()) << rc.problem;
  int free = 0, events = 0;
  for (std::size_t i = 0; i < s.psi_deg.size(); ++i) {
    if (scan.beam_count[i] == 2) {
      ++free;
      EXPECT_NEAR(scan.reflectivity[i], rc.reflectivity[0], 1e-9) << s.psi_deg[i];
    } else {
      // The comparison counts as 0 or 1, so this is the number of multi-beam steps that differ
      // visibly from the two-beam value.
      events += std::fabs(scan.reflectivity[i] - rc.reflectivity[0]) > 1e-3;
    }
  }
  EXPECT_GT(free, 100);
  EXPECT_GT(events, 0);  // the secondaries do change the primary
}

TEST(NBeamScan, GivesTheSameNumbersOnAnyNumberOfThreads) {
  Crystal c = crystal_of(si222_deck());
  ASSERT_TRUE(c.chi);
  DynamicalScanSetup s = scan_setup(c, 170, 190, 0.01);
  s.plate.thickness = 2e5;
  s.rocking_urad = {-5, 0, 5, 10};
  const DynamicalScan one = dynamical_scan(*c.chi, s);
  s.threads = 3;
  const DynamicalScan three = dynamical_scan(*c.chi, s);
  ASSERT_TRUE(one.problem.empty() && three.problem.empty());
  // The comparisons are exact, with no tolerance: sharing the azimuths among threads must not
  // change even the last bit of a result.
  EXPECT_EQ(one.beams, three.beams);
  EXPECT_EQ(one.powers.power, three.powers.power);
  EXPECT_EQ(one.integrated, three.integrated);
  // Four rocking offsets cost five solutions per azimuth, one more than the offsets. The 2001
  // azimuths from 170 to 190 thus need 10005.
  EXPECT_EQ(one.solutions, 5 * std::int64_t(s.psi_deg.size()));
  // A stop ends the scan without a result.
  const DynamicalScan stopped = dynamical_scan(*c.chi, s, [] { return true; });
  EXPECT_EQ(stopped.problem, "stopped");
}

// Solves one multi-beam step with the susceptibility matrix split into two independent blocks. The
// incident and primary waves must then carry the same powers as in a problem that holds only these
// two.
TEST(NBeamSolver, UncoupledSecondariesLeaveTheTwoBeamSolution) {
  Crystal c = crystal_of(si222_deck());
  ASSERT_TRUE(c.chi);
  DynamicalScanSetup s = scan_setup(c, 0, 60, 0.01);
  const DynamicalScan scan = dynamical_scan(*c.chi, s);
  // A step of three or more beams, solved again with every coupling to its secondaries 0.
  std::size_t at = 0;
  while (at < s.psi_deg.size() && scan.beam_count[at] < 3) ++at;
  ASSERT_LT(at, s.psi_deg.size());
  const TwoBeamGeometry g = *two_beam_geometry(*c.chi, s.plate).geometry;
  const double k = 1 / c.chi->wavelength();
  // The offset is in microradians and the Bragg angle in radians, hence the factor 1e-6.
  const double theta = g.theta_bragg + scan.theta_urad * 1e-6;
  NBeamProblem p;
  p.k = k;
  p.k0 = incident_in_frame(s.frame, k, theta, s.psi_deg[at] * M_PI / 180);
  p.normal = g.normal;
  const Vec3& h = g.h;
  // The cross product k0 x h, perpendicular to the plane of incidence of the primary. It has to
  // follow k0, which changes with the azimuth.
  p.sigma_axis = {p.k0[1] * h[2] - p.k0[2] * h[1], p.k0[2] * h[0] - p.k0[0] * h[2], p.k0[0] * h[1] - p.k0[1] * h[0]};
  // The order matters: incident wave first, primary second. The block test below (i < 2) and the
  // powers compared at the end rely on it.
  std::vector<std::array<int, 3>> idx = {{0, 0, 0}, {2, 2, 2}};
  // Columns 0 and 1 are already in the list. Of the others, only beams that carry power at this
  // step are taken.
  for (std::size_t j = 2; j < scan.beams.size(); ++j)
    if (scan.powers.at(at, int(j)) > 0) idx.push_back(scan.beams[j]);
  ASSERT_GE(idx.size(), 3u);
  const std::size_t n = idx.size();
  for (const auto& i : idx) p.g.push_back(c.chi->cartesian(i[0], i[1], i[2]));
  p.chi.assign(n * n, 0.0);
  // Entry (i, j) is chi of the index difference g_i - g_j, stored row by row. With n = 3 the
  // entries (0,2), (1,2), (2,0) and (2,1) keep their 0, which cuts the secondary off.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i == j || (i < 2 && j < 2) || (i >= 2 && j >= 2))
        p.chi[i * n + j] = c.chi->chi(idx[i][0] - idx[j][0], idx[i][1] - idx[j][1], idx[i][2] - idx[j][2]);
  const NBeamSolution many = solve_nbeam(p);
  ASSERT_TRUE(many.ok());
  NBeamProblem two = p;
  two.g.resize(2);
  // The upper left 2 x 2 block of the n x n matrix: for n = 3 these are the entries 0, 1, 3 and 4.
  two.chi = {p.chi[0], p.chi[1], p.chi[n], p.chi[n + 1]};
  const NBeamSolution pair = solve_nbeam(two);
  ASSERT_TRUE(pair.ok());
  EXPECT_NEAR(many.power[1], pair.power[1], 1e-9);
  EXPECT_NEAR(many.power[0], pair.power[0], 1e-9);
}

TEST(TwoBeam, ThinPlateApproachesTheKinematicLimit) {
  // Peak reflectivity grows as t^2 |F|^2, the curve's integral as t |F|^2 (its width as 1/t).
  std::string deck = silicon_deck(0, 0, 4);
  Crystal with = crystal_of(deck), without = crystal_of(deck, {.debye_waller = false});
  ASSERT_TRUE(with.chi && without.chi);
  TwoBeamSetup plate;
  plate.hkl = {0, 0, 4};
  std::vector<double> dtheta;
  // The range of 20 milliradians to each side must hold nearly the whole broad curve of a thin
  // plate, or the integrals below would lose part of its tails.
  for (double d = -20000; d <= 20000; d += 1) dtheta.push_back(d);
  // All three curves share the one plate, and a call changes only its thickness.
  auto curve = [&](Crystal& c, double t_um) {
    plate.thickness = t_um * 1e4;
    const RockingCurve rc = rocking_curve(*c.chi, plate, dtheta);
    EXPECT_TRUE(rc.problem.empty()) << rc.problem;
    return rc;
  };
  const RockingCurve a = curve(with, 0.1), b = curve(with, 0.2), w = curve(without, 0.1);
  // The thickness doubles from 0.1 to 0.2 micrometres, so the peak grows by 2 squared = 4 and the
  // integral by 2.
  EXPECT_NEAR(b.peak_reflectivity / a.peak_reflectivity, 4.0, 0.01);
  EXPECT_NEAR(b.integrated_urad / a.integrated_urad, 2.0, 0.01);
  // In this limit both the peak and the integral are proportional to |chi_h|^2, so this one ratio
  // must predict both. The tolerance below is 0.2 percent of it.
  const double f2 = std::norm(a.chih) / std::norm(w.chih);
  EXPECT_LT(f2, 0.99);  // the temperature factor matters at 2 2 2 with silver radiation
  EXPECT_NEAR(a.peak_reflectivity / w.peak_reflectivity, f2, 0.002 * f2);
  EXPECT_NEAR(a.integrated_urad / w.integrated_urad, f2, 0.002 * f2);
}

TEST(TwoBeam, ConservesEnergyInFiniteBraggAndLauePlates) {
  Crystal c = crystal_of(si222_deck(), {.absorption = false});
  ASSERT_TRUE(c.chi);
  // The first surface normal is parallel to h. The second is perpendicular to it, as 2*1 - 2*1 +
  // 2*0 = 0, and the third is inclined between the two.
  for (std::array<double, 3> surface : {std::array<double, 3>{2, 2, 2}, std::array<double, 3>{1, -1, 0},
                                        std::array<double, 3>{1, 1, 3}}) {
    NBeamProblem p;
    TwoBeamSetup plate;
    plate.hkl = {2, 2, 2};
    plate.surface = surface;
    const TwoBeamGeometry g = *two_beam_geometry(*c.chi, plate).geometry;
    p.k = 1 / c.chi->wavelength();
    p.normal = g.normal;
    p.sigma_axis = g.sigma_axis;
    p.g = {Vec3{0, 0, 0}, g.h};
    p.chi = {c.chi->chi(0, 0, 0), c.chi->chi(2, 2, 2), c.chi->chi(-2, -2, -2), c.chi->chi(0, 0, 0)};
    for (double t_um : {0.1, 7.0, 300.0})
      for (double d : {-50.0, 0.0, 3.0, 8.0, 40.0}) {
        p.thickness = t_um * 1e4;
        p.k0 = incident_at(g, c.chi->wavelength(), d * 1e-6);
        const NBeamSolution s = solve_nbeam(p);
        ASSERT_TRUE(s.ok());
        EXPECT_NEAR(s.power[0] + s.power[1], 1.0, 1e-9) << surface[0] << surface[1] << surface[2] << " " << t_um;
      }
  }
}

TEST(NBeamSolver, RefusesWhatItCannotSolve) {
  NBeamProblem p;
  // A problem with nothing filled in must be refused, not solved as an empty one.
  EXPECT_EQ(solve_nbeam(p).failure, NBeamFailure::bad_input);
  p.k = 1;
  p.k0 = {0, 0.001, 1};
  // Here k0 . normal = -0.001. A wave enters the crystal only where this product is positive, so
  // the normal has to point into the plate.
  p.normal = {0, -1, 0};  // the incident wave does not enter through this surface
  p.sigma_axis = {1, 0, 0};
  p.g = {Vec3{0, 0, 0}};
  p.chi = {std::complex<double>(-1e-5, 1e-7)};
  EXPECT_EQ(solve_nbeam(p).failure, NBeamFailure::bad_input);
  // Now k0 . normal = +0.001, which is valid although tiny compared with k = 1.
  p.normal = {0, 1, 0};  // it grazes this one: the 4N x 4N form takes it
  EXPECT_TRUE(solve_nbeam(p).ok());
  EXPECT_TRUE(solve_nbeam(p).four_n);
  p.normal = {0, 0, 1};
  p.chi = {std::complex<double>(NAN, 0)};
  EXPECT_EQ(solve_nbeam(p).failure, NBeamFailure::bad_input);
  // The valid chi is put back after the NaN, so that the last case fails or passes on the
  // absorption alone.
  p.chi = {std::complex<double>(-1e-5, 1e-7)};
  p.thickness = 1e4;
  const NBeamSolution s = solve_nbeam(p);
  ASSERT_TRUE(s.ok());
  // With these numbers the exponent is -0.00628 and the transmitted power about 0.9937.
  EXPECT_NEAR(s.power[0], std::exp(-2 * M_PI * 1e-7 * 1e4), 1e-9);  // exp(-mu t / gamma0), mu = 2 pi k Im chi0
}

// The three-beam profile R_h(psi) of h = 0 0 2 with the secondary 1 1 3 (and h - g = -1 -1 -1)
// and of its Friedel partner 0 0 -2 with -1 -1 -3: their triplet phases have opposite signs,
// so their asymmetries about the event do. (The 1 1 1 wave of 0 0 2 grazes the surface.)
TEST(NBeamScan, ThreeBeamAsymmetryFlipsWithTheTripletPhase) {
  auto asymmetry = [](int sign) {
    Crystal c = crystal_of(gaas_deck(0, 0, 2 * sign));
    EXPECT_TRUE(c.chi);
    // The secondary changes sign together with the primary, so the two runs compare exact Friedel
    // partners.
    const std::array<int, 3> secondary{sign, sign, 3 * sign};
    // The column of the secondary and the step where its exit power is largest.
    auto event = [&](const DynamicalScan& scan, std::size_t steps) {
      std::size_t col = 0, at = 0;
      for (std::size_t j = 0; j < scan.beams.size(); ++j)
        if (scan.beams[j] == secondary) col = j;
      // A column of 0 means the secondary was not found, and 0 and 1 belong to the incident and
      // primary waves, so only a larger column is a real hit.
      EXPECT_GT(col, 1u);
      for (std::size_t i = 0; i < steps; ++i)
        if (scan.powers.at(i, int(col)) > scan.powers.at(at, int(col))) at = i;
      return std::pair<std::size_t, std::size_t>{col, at};
    };
    // The event is located in two passes: a full turn in steps of 0.01 degrees finds its centre,
    // then 0.15 degrees to each side is scanned in steps of 0.0002, fine enough to resolve the
    // profile.
    DynamicalScanSetup coarse = scan_setup(c, -180, 180, 0.01);
    coarse.max_beams = 3;  // the primary, its incident wave and the secondary only
    const DynamicalScan found = dynamical_scan(*c.chi, coarse);
    EXPECT_TRUE(found.problem.empty()) << found.problem;
    const double centre = coarse.psi_deg[event(found, coarse.psi_deg.size()).second];
    DynamicalScanSetup s = scan_setup(c, centre - 0.15, centre + 0.15, 0.0002);
    s.max_beams = 3;
    const DynamicalScan scan = dynamical_scan(*c.chi, s);
    const std::size_t col = event(scan, s.psi_deg.size()).first;
    // The excess over the two-beam value while the secondary is excited, on the side where its
    // point is outside the Ewald sphere and on the side where it is inside.
    const TwoBeamGeometry g = *two_beam_geometry(*c.chi, s.plate).geometry;
    const double k = 1 / c.chi->wavelength(), theta = g.theta_bragg + scan.theta_urad * 1e-6;
    const Vec3 gv = c.chi->cartesian(secondary[0], secondary[1], secondary[2]);
    double before = 0, after = 0;
    for (std::size_t i = 0; i < s.psi_deg.size(); ++i) {
      // Steps where the secondary carries no power say nothing about the interference and would
      // only add noise to the sums.
      if (!(scan.powers.at(i, int(col)) > 0)) continue;
      const Vec3 k0 = incident_in_frame(s.frame, k, theta, s.psi_deg[i] * M_PI / 180);
      // This is (k^2 - |k0 + g|^2) / k^2, using |k0| = k. It is negative when the secondary's
      // point lies outside the Ewald sphere: a length of 1.0001 k gives about -0.0002. The sums
      // are therefore split by side of the sphere, not by increasing psi, which makes the two
      // partners comparable.
      const double beta = -(2 * (k0[0] * gv[0] + k0[1] * gv[1] + k0[2] * gv[2]) +
                            (gv[0] * gv[0] + gv[1] * gv[1] + gv[2] * gv[2])) / (k * k);
      const double excess = scan.reflectivity[i] - scan.two_beam_reflectivity;
      (beta < 0 ? before : after) += excess;
    }
    // Dividing by the sum of the magnitudes keeps the result between -1 and 1 whatever the
    // strength of the event: before = 2 and after = 1 give -1/3.
    return (after - before) / (std::fabs(after) + std::fabs(before));
  };
  const double plus = asymmetry(1), minus = asymmetry(-1);
  // Both asymmetries must be clearly different from zero first, or the opposite signs tested below
  // could come from rounding.
  EXPECT_GT(std::fabs(plus), 0.1);
  EXPECT_GT(std::fabs(minus), 0.1);
  EXPECT_LT(plus * minus, 0) << plus << " " << minus;
}

}  // namespace
}  // namespace korva
