// Linear absorption coefficient and density of the cell content (Victoreen records).
#include "crystal/absorption.h"

#include <cmath>

#include "crystal/tables/victoreen_table.h"

namespace korva {

namespace {

// Klein-Nishina scattering cross-section per electron times Avogadro's number, cm^2/mol.
double klein_nishina(double lambda) {
  const double k = 0.0242621 / lambda;  // Compton wavelength / lambda
  const double l = std::log(1.0 + 2.0 * k);
  const double k2 = 1.0 + 2.0 * k;
  return 0.30044827 * ((1.0 + k) / (k * k) * (2.0 * (1.0 + k) / k2 - l / k) + l / (2.0 * k) -
                       (1.0 + 3.0 * k) / (k2 * k2));
}

// Region of the record that contains lambda (strict limits), or -1 when there is none.
int victoreen_region(const tables::VictoreenRecord& r, float lambda) {
  if (lambda < r.e[0]) return 0;
  for (int i = 1; i < 5; ++i)
    if (r.e[i - 1] < lambda && lambda < r.e[i]) return i;
  return -1;
}

}  // namespace

LinearAbsorption linear_absorption(const ScatteringTables& tables, float lambda, float vol) {
  const double sigma = klein_nishina(lambda);
  const double l3 = double(lambda) * lambda * lambda;
  double mass = 0, sum = 0;
  LinearAbsorption result;
  for (int jf = 0; jf < tables.count(); ++jf) {
    const int z = tables.nor[jf];
    const std::string symbol = symbol4(tables.atn[jf]);
    if (z < 1 || z > static_cast<int>(tables::kVictoreen.size())) {
      result.gaps.push_back({AbsorptionGap::Reason::NoRecord, z, symbol, lambda});  // no weight either
      continue;
    }
    const auto& rec = tables::kVictoreen[z - 1];
    mass += double(rec.weight) * tables.anz[jf];
    const int region = victoreen_region(rec, lambda);
    if (region < 0) {
      result.gaps.push_back({AbsorptionGap::Reason::WavelengthOutside, z, symbol, lambda});
      continue;
    }
    const double mu_rho =
        rec.c[region] * l3 - rec.d[region] * l3 * lambda + sigma * z / rec.weight;  // cm^2/g
    sum += double(rec.weight) * mu_rho * tables.anz[jf] * 0.16604207;
  }
  result.mu = result.gaps.empty() ? static_cast<float>(sum * 10.0 / vol) : 1.0f;
  result.density = static_cast<float>(mass * 10.0 / (6.02257 * vol));
  return result;
}

float dispersion_absorption(float relam, float imaginary_f000) { return 2.0f * relam * imaginary_f000; }

}  // namespace korva
