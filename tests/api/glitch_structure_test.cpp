// Glitches of a monochromator crystal given as a structure (a CIF): a cubic one against the
// built-in kind, a non-cubic one against a closed form of the three-beam condition in the
// cell's metric tensor, its susceptibilities against the crystal's structure factors; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "api/crystal.h"
#include "api/glitches.h"
#include "api/model.h"
#include "api/structure_factor.h"
#include "crystal/xray_dispersion.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

fs::path data() { return fs::path(KORVA_SOURCE_DIR) / "tests" / "api" / "data"; }

fs::path test_dir() {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_glitch_structure";
  fs::create_directories(dir);
  return dir;
}

constexpr double kPi = 3.14159265358979323846;
using M3 = std::array<std::array<double, 3>, 3>;
using I3 = std::array<int, 3>;

// The reciprocal metric tensor G* = G^-1 of the cell and the reciprocal cell's volume.
struct Metric {
  M3 gs{};
  double volume_star = 0;
};
Metric metric_of(const std::array<double, 6>& c) {
  const double ca = std::cos(c[3] * kPi / 180), cb = std::cos(c[4] * kPi / 180), cg = std::cos(c[5] * kPi / 180);
  const M3 g{{{c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb},
              {c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca},
              {c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2]}}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  Metric m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      m.gs[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  m.volume_star = 1 / std::sqrt(det);
  return m;
}
double dot(const Metric& m, const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += a[i] * m.gs[i][j] * b[j];
  return s;
}
std::array<double, 3> real(const I3& v) { return {double(v[0]), double(v[1]), double(v[2])}; }
double det3(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The energy (keV) at which g meets the Ewald sphere together with h for the beam azimuth phi
// from the reference n, all in reciprocal-lattice components: the beam
// k0 = K (-sin(theta) hhat + cos(theta) u), u = cos(phi) r + sin(phi) hhat x r, and
// 2 k0.g + |g|^2 = 0. Dot products by the metric tensor, the cross product by the determinant
// times the reciprocal cell's volume.
std::optional<double> closed_form_kev(const Metric& m, const I3& h, const I3& n, double phi, const I3& g) {
  const auto hv = real(h), gv = real(g), nv = real(n);
  const double H = std::sqrt(dot(m, hv, hv));
  std::array<double, 3> r0{};
  const double along = dot(m, nv, hv) / (H * H);
  for (int i = 0; i < 3; ++i) r0[i] = nv[i] - along * hv[i];
  const double rn = std::sqrt(dot(m, r0, r0));
  const double rg = dot(m, r0, gv) / rn;
  const double sg = m.volume_star * det3(hv, r0, gv) / (H * rn);  // (hhat x r) . g
  const double p = phi * kPi / 180;
  const double ug = std::cos(p) * rg + std::sin(p) * sg;
  if (std::fabs(ug) < 1e-12) return std::nullopt;
  const double kc = (H / 2 * dot(m, hv, gv) / H - dot(m, gv, gv) / 2) / ug;
  if (!(kc > 0)) return std::nullopt;
  return kHcKeVAngstrom * std::sqrt(kc * kc + H * H / 4);
}

GlitchOptions options_for(const Crystal& c, const I3& hkl, const I3& ref, double phi, double from, double to) {
  GlitchOptions o;
  o.structure = c;
  o.crystal = "test crystal";
  o.hkl = hkl;
  o.reference = ref;
  o.azimuth = {phi};
  o.kev_from = from;
  o.kev_to = to;
  o.kev_step = 0.01;
  return o;
}

struct Case {
  const char* name;
  const char* cif;
  I3 hkl, ref;
  double phi, from, to;  // degrees, keV
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StructureGlitches : public ::testing::TestWithParam<Case> {};

// Every glitch lies where the closed form puts it, every reflection of the crystal (structure
// factor above 0.001 electrons) the closed form puts in range is a glitch, and each glitch's
// |chi| is r_e lambda^2 |F| / (pi V) of the crystal's structure factor at its energy.
TEST_P(StructureGlitches, AgreeWithTheClosedFormAndTheStructureFactors) {
  const Case& c = GetParam();
  const Crystal crystal = Crystal::from_cif((data() / c.cif).string());
  const GlitchResult r = glitches(options_for(crystal, c.hkl, c.ref, c.phi, c.from, c.to));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_GE(r.glitches.size(), 5u);
  const Metric m = metric_of(crystal.cell());
  CifOptions co;
  co.hkl = c.hkl;
  co.radiation = "1.5";
  co.dispersion = "none";
  const Model model = model_from_crystal(crystal, co);
  ASSERT_TRUE(model.ok()) << model.problem();
  const double volume = 1 / m.volume_star;
  std::map<I3, double> found;
  for (const Glitch& x : r.glitches) {
    const auto e = closed_form_kev(m, c.hkl, c.ref, c.phi, x.g);
    ASSERT_TRUE(e) << x.g[0] << " " << x.g[1] << " " << x.g[2];
    EXPECT_NEAR(x.kev, *e, 1e-8) << x.g[0] << " " << x.g[1] << " " << x.g[2];
    found[x.g] = x.kev;
    StructureFactorRequest rq;
    rq.hkl = x.g;
    rq.energy_kev = x.kev;
    const double F = std::abs(structure_factor(model, rq).F);
    const double lam = kHcKeVAngstrom / x.kev;
    EXPECT_NEAR(x.chi, kClassicalElectronRadius * lam * lam * F / (kPi * volume), 1e-4 * x.chi);
  }
  const double reach = 2 * c.to / kHcKeVAngstrom;
  const auto cell = crystal.cell();
  int expected = 0;
  for (int h = -40; h <= 40; ++h)
    for (int k = -40; k <= 40; ++k)
      for (int l = -40; l <= 40; ++l) {
        const I3 g{h, k, l};
        if (g == I3{0, 0, 0} || g == c.hkl) continue;
        if (std::abs(h) > 2 * reach * cell[0] + 1 || std::abs(k) > 2 * reach * cell[1] + 1 ||
            std::abs(l) > 2 * reach * cell[2] + 1)
          continue;
        const auto e = closed_form_kev(m, c.hkl, c.ref, c.phi, g);
        if (!e || *e < c.from || *e > c.to) continue;
        StructureFactorRequest rq;
        rq.hkl = g;
        rq.source = DispersionSource::None;
        if (std::abs(structure_factor(model, rq).F) <= 1e-3) continue;
        ++expected;
        EXPECT_TRUE(found.count(g)) << "missing " << h << " " << k << " " << l << " at " << *e << " keV";
      }
  EXPECT_EQ(static_cast<int>(found.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cells, StructureGlitches,
                         ::testing::Values(Case{"hematite_104", "hematite.cif", {1, 0, 4}, {1, 1, 0}, 17.0, 6.0, 10.0},
                                           Case{"hematite_006", "hematite.cif", {0, 0, 6}, {1, 0, 0}, -40.0, 6.5, 11.0},
                                           Case{"gaas_400", "gaas.cif", {4, 0, 0}, {0, 1, 1}, 5.0, 7.0, 12.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Silicon from a CIF gives the built-in silicon's glitches (the same energies and reflections).
TEST(StructureGlitchesSilicon, EqualTheBuiltInKind) {
  const fs::path cif = test_dir() / "si.cif";
  std::ofstream(cif) << "data_si\n_cell_length_a 5.431020511\n_cell_length_b 5.431020511\n_cell_length_c 5.431020511\n"
                        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                        "_symmetry_space_group_name_H-M 'F d -3 m'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                        "Si1 Si 0 0 0 0.005866\n";
  GlitchOptions o;
  choose_glitch_crystal(o, cif.string());
  ASSERT_TRUE(o.structure);
  EXPECT_EQ(o.crystal, "si");
  o.azimuth = {0.0, 33.0};
  o.kev_from = 5.3;
  o.kev_to = 10.2;
  o.kev_step = 0.01;
  const GlitchResult cif_glitches = glitches(o);
  ASSERT_TRUE(cif_glitches.ok) << cif_glitches.error;
  GlitchOptions b = o;
  choose_glitch_crystal(b, "Si");
  EXPECT_FALSE(b.structure);
  const GlitchResult built_in = glitches(b);
  ASSERT_TRUE(built_in.ok) << built_in.error;
  ASSERT_EQ(cif_glitches.glitches.size(), built_in.glitches.size());
  std::map<std::pair<int, I3>, double> by_g;
  for (const Glitch& x : built_in.glitches) by_g[{x.crystal, x.g}] = x.kev;
  for (const Glitch& x : cif_glitches.glitches) {
    ASSERT_TRUE(by_g.count({x.crystal, x.g})) << x.g[0] << " " << x.g[1] << " " << x.g[2];
    const double kev = by_g[{x.crystal, x.g}];
    EXPECT_NEAR(x.kev, kev, 2e-8);  // 0.02 meV
  }
}

// A CIF's reflection the structure does not have, a reference along it, a lattice constant, a
// file that is no CIF: each refused with the value named.
TEST(StructureGlitchesRefusals, NameTheValue) {
  const Crystal hematite = Crystal::from_cif((data() / "hematite.cif").string());
  struct Bad {
    GlitchOptions o;
    const char* named;
  };
  std::vector<Bad> bad;
  bad.push_back({options_for(hematite, {0, 0, 3}, {1, 0, 0}, 0, 6, 10), "hkl 0 0 3"});
  bad.push_back({options_for(hematite, {1, 0, 4}, {2, 0, 8}, 0, 6, 10), "reference 2 0 8"});
  bad.push_back({options_for(hematite, {1, 0, 4}, {1, 1, 0}, 0, 1.2, 10), "energy 1.2"});
  bad.push_back({options_for(hematite, {1, 0, 4}, {1, 1, 0}, 0, 6, 10), "lattice"});
  bad.back().o.lattice = 5.0;
  for (const Bad& b : bad) {
    const GlitchResult r = glitches(b.o);
    EXPECT_FALSE(r.ok) << b.named;
    EXPECT_NE(r.error.find(b.named), std::string::npos) << r.error;
  }
  const fs::path not_cif = test_dir() / "not.cif";
  std::ofstream(not_cif) << "this is not a CIF\n";
  GlitchOptions o;
  EXPECT_THROW(choose_glitch_crystal(o, not_cif.string()), Error);
  choose_glitch_crystal(o, "Cu");  // neither a kind nor a file: refused with the kinds named
  EXPECT_NE(glitch_options_problem(o).find("Si, Ge, C"), std::string::npos);
}

}  // namespace
}  // namespace korva::api
