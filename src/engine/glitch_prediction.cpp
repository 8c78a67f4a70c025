// The glitch lines a fit of a monochromator's azimuths and energy scale compares with measured
// dips: the secondaries that can glitch within an azimuth window, and each one's energy as a
// smooth function of the azimuth and the scale.
#include "engine/glitch_prediction.h"

#include <algorithm>
#include <cmath>

#include "crystal/xray_dispersion.h"
#include "engine/glitch_geometry.h"

namespace korva {

std::vector<std::array<int, 3>> glitch_candidates(const MonoCrystal& crystal, const std::array<int, 3>& h,
                                                  const std::array<int, 3>& ref, double phi_from, double phi_to,
                                                  double step, double kev_from, double kev_to, double margin) {
  std::vector<std::array<int, 3>> out;
  const double lo = kev_from * (1 - margin), hi = kev_to * (1 + margin);
  const std::array<int, 3> n = crystal.index_bounds(hi);
  std::vector<GlitchFrame> frames;
  const int samples = std::max(1, static_cast<int>(std::ceil((phi_to - phi_from) / step))) + 1;
  for (int i = 0; i < samples; ++i) {
    const double phi = samples == 1 ? phi_from : phi_from + (phi_to - phi_from) * i / (samples - 1);
    if (const auto f = crystal.frame(h, ref, phi)) frames.push_back(*f);
  }
  for (int a = -n[0]; a <= n[0]; ++a)
    for (int b = -n[1]; b <= n[1]; ++b)
      for (int c = -n[2]; c <= n[2]; ++c) {
        const std::array<int, 3> g{a, b, c};
        if (!crystal.allowed(g) || g == std::array<int, 3>{0, 0, 0} || g == h) continue;
        for (const GlitchFrame& f : frames) {
          const auto p = glitch_point(f, g);
          if (p && p->kev >= lo && p->kev <= hi) {
            out.push_back(g);
            break;
          }
        }
      }
  return out;
}

std::optional<double> glitch_energy(const MonoCrystal& crystal, const std::array<int, 3>& h,
                                    const std::array<int, 3>& ref, double phi, const std::array<int, 3>& g,
                                    double scale) {
  const auto f = crystal.frame(h, ref, phi);
  if (!f) return std::nullopt;
  const auto p = glitch_point(*f, g);
  if (!p) return std::nullopt;
  return p->kev / (1 + scale);
}

}  // namespace korva
