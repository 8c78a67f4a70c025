// Linear absorption coefficient and density (Victoreen), and the absorption block.
#include "crystal/absorption.h"

#include <cmath>

#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "crystal/tables/victoreen_table.h"
#include "textio/write.h"

namespace korva {

namespace {

constexpr float kMuerLimit = 31.5f;  // last mue*radius row of the sphere absorption table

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

void write_not_calculable(textio::OutputUnit& out, int z) {
  static const textio::Layout layout(
      R"(" The linear absorption coefficient cannot be", " calculated for the atomic number ", I3)");
  textio::write(out, layout, {z});
}

}  // namespace

void mue(intensity_data& d, float lambda, float vol, float& mu, int nf, float& density,
         textio::OutputUnit& out) {
  const double sigma = klein_nishina(lambda);
  const double l3 = double(lambda) * lambda * lambda;
  double mass = 0, sum = 0;
  bool unknown = false;
  for (int jf = 0; jf < nf; ++jf) {
    const int z = d.nor[jf];
    if (z < 1 || z > static_cast<int>(tables::kVictoreen.size())) {
      write_not_calculable(out, z);  // no record: no weight either
      unknown = true;
      continue;
    }
    const auto& rec = tables::kVictoreen[z - 1];
    mass += double(rec.weight) * d.anz[jf];
    const int region = victoreen_region(rec, lambda);
    if (region < 0) {
      write_not_calculable(out, z);
      unknown = true;
      continue;
    }
    const double mu_rho =
        rec.c[region] * l3 - rec.d[region] * l3 * lambda + sigma * z / rec.weight;  // cm^2/g
    sum += double(rec.weight) * mu_rho * d.anz[jf] * 0.16604207;
  }
  mu = unknown ? 1.0f : static_cast<float>(sum * 10.0 / vol);
  density = static_cast<float>(mass * 10.0 / (6.02257 * vol));
}

void absorption_block(intensity_data& d, textio::OutputUnit& out) {
  static const textio::Layout line1(
      R"(/, /, " Density                                               :", F10.3, " g/cm -3", /,)"
      R"( " Linear absorption coefficient (I.T., 1962, III, 157ff):", F10.3, " cm -1")");
  static const textio::Layout line2(
      R"(" Linear absorption coefficient (dispersion correction) :", F10.3, " cm -1", /, /)");
  static const textio::Layout warning(
      R"(/, /, " mue*radius is greater than 31.5,", /, " the absorption factor cannot be calculated",)"
      R"( /, " the absorption factor is set to 1.", /, /)");

  mue(d, d.alam1, d.vol, d.mu, d.nf, d.density, out);
  d.muer = d.mu * d.rkugel;
  textio::write(out, line1, {d.density, d.mu});
  if (d.muer > kMuerLimit && !d.absorption_warned) {
    textio::write(out, warning, {});
    d.absorption_warned = true;
  }
  if (dispersion_absent(d)) return;
  const auto ierr_before = d.ierr;
  float f000 = 0, phase = 0;
  fcalc1(d, 0, 0, 0, 0.0f, f000, phase);
  if (d.ierr != ierr_before) return;  // no work space for F(000)
  d.mu = 2.0f * d.relam * d.fimag;
  d.muer = d.mu * d.rkugel;
  textio::write(out, line2, {d.mu});
}

}  // namespace korva
