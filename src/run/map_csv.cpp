// The event curves of a psi-energy map as comma-separated values, one line per point.
#include "run/map_csv.h"

#include <cstdio>

namespace korva {

std::string map_csv(const EnergyMap& m) {
  std::string out =
      "curve,h,k,l,hc,kc,lc,direction,energy_kev,wavelength_angstrom,psi_deg,gain_cps,loss_cps,strength_cps,"
      "fwhm_deg\n";
  char line[256];
  for (std::size_t i = 0; i < m.points(); ++i) {
    const int c = m.curve[i], e = m.energy[i];
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d,%d,%.5f,%.6f,%.4f,%.6g,%.6g,%.6g,%.5f\n", c, m.h[c], m.k[c],
                  m.l[c], m.hc[c], m.kc[c], m.lc[c], m.direction[c], m.kev[e], m.wavelength[e], m.psi[i], m.gain[i],
                  m.loss[i], m.strength[i], m.fwhm[i]);
    out += line;
  }
  return out;
}

}  // namespace korva
