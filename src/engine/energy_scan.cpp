// An energy scan at one azimuth: the multiple-diffraction events of a psi-energy map that pass
// through that psi between two energies of the scan.
#include "engine/energy_scan.h"

#include <algorithm>
#include <cmath>

namespace korva {

namespace {

// A psi difference brought into -180 .. 180 degrees.
double wrapped(double d) { return d - 360.0 * std::round(d / 360.0); }

// A step of a curve this long (degrees) between two energies is its fold, not a movement.
constexpr double kLongestStep = 90;

ScanCrossing crossing_between(const EnergyMap& map, std::int32_t c, std::int32_t a, std::int32_t b, double t) {
  auto mix = [t](float x, float y) { return static_cast<float>(x + t * (double(y) - x)); };
  ScanCrossing x;
  const float ka = map.kev[map.energy[a]], kb = map.kev[map.energy[b]];
  x.kev = mix(ka, kb);
  x.curve = c;
  x.h = map.h[c]; x.k = map.k[c]; x.l = map.l[c];
  x.hc = map.hc[c]; x.kc = map.kc[c]; x.lc = map.lc[c];
  x.direction = map.direction[c];
  x.strength = mix(map.strength[a], map.strength[b]);
  x.gain = mix(map.gain[a], map.gain[b]);
  x.loss = mix(map.loss[a], map.loss[b]);
  x.fwhm = mix(map.fwhm[a], map.fwhm[b]);
  const double dk = double(kb) - ka;
  x.dpsi_dkev = dk > 0 ? static_cast<float>(wrapped(double(map.psi[b]) - map.psi[a]) / dk) : 0.0f;
  return x;
}

}  // namespace

std::vector<ScanCrossing> crossings_at_psi(const EnergyMap& map, float psi) {
  std::vector<ScanCrossing> out;
  for (std::size_t c = 0; c < map.curves(); ++c) {
    const std::int32_t first = map.first_point[c], end = map.first_point[c + 1];
    for (std::int32_t a = first; a < end; ++a) {
      const double xa = wrapped(double(map.psi[a]) - psi);
      if (xa == 0) {
        out.push_back(crossing_between(map, static_cast<std::int32_t>(c), a, a, 0));
        continue;
      }
      const std::int32_t b = a + 1;
      if (b >= end || map.energy[b] != map.energy[a] + 1) continue;
      const double step = wrapped(double(map.psi[b]) - map.psi[a]);
      if (!(std::fabs(step) < kLongestStep)) continue;
      const double xb = xa + step;
      if (!((xa < 0 && xb > 0) || (xa > 0 && xb < 0))) continue;
      out.push_back(crossing_between(map, static_cast<std::int32_t>(c), a, b, -xa / step));
    }
  }
  std::sort(out.begin(), out.end(), [](const ScanCrossing& p, const ScanCrossing& q) {
    return p.kev != q.kev ? p.kev < q.kev : p.curve < q.curve;
  });
  return out;
}

}  // namespace korva
