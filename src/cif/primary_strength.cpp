// How strong the primary reflection is by the structure itself: |F(hkl)| against F(000).
#include "cif/primary_strength.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "cif/scattering_names.h"
#include "cif/site_factors.h"
#include "crystal/scattering.h"

namespace korva::cif {

std::optional<PrimaryStrength> primary_strength(const CifCrystal& x, const std::array<int, 3>& hkl) {
  const auto& [h, k, l] = hkl;
  const double stl = std::sqrt(x.cell.calculate_1_d2_double(h, k, l)) / 2;  // sin(theta)/lambda, 1/A
  const std::vector<gemmi::Op> ops = x.group.all_ops_sorted();
  ScatteringTables one;
  one.resize(1);
  std::complex<double> f{0, 0};
  double f000 = 0;
  for (const CifSite& site : x.sites) {
    const std::optional<TableName> name = table_name_for(site.element, site.charge);
    if (!name) return std::nullopt;
    const std::optional<ScatteringEntry> entry = scattering_table_for(symbol4(name->name), "dl");
    if (!entry) return std::nullopt;
    set_scattering_table(one, 0, *entry);
    const double f0 = scattering_factor(one, 0, stl), f00 = scattering_factor(one, 0, 0.0);
    // Every operator maps the site onto its orbit, each position `order` times.
    const double weight = site.occupancy / site_symmetry_order(x.group, x.cell, site.fract);
    for (const gemmi::Op& op : ops) {
      const std::array<double, 3> p = op.apply_to_xyz(site.fract);
      const double phase = 2 * std::numbers::pi * (h * p[0] + k * p[1] + l * p[2]);
      f += weight * f0 * std::polar(1.0, phase);
      f000 += weight * f00;
    }
  }
  return PrimaryStrength{std::abs(f), f000};
}

}  // namespace korva::cif
