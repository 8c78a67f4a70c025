// The glitches of a double-crystal monochromator: every energy of a range at which another
// reflection of either crystal is excited, their widths and depths, the relative flux I0 they
// leave, and how their number changes with the mounting azimuth.
#include "engine/glitch_spectrum.h"

#include <algorithm>
#include <cmath>

#include "crystal/xray_dispersion.h"
#include "engine/glitch_geometry.h"
#include "engine/work_pool.h"

namespace korva {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLeastGamma = 1e-6;  // a secondary beam closer to the surface counts as this
constexpr double kReach = 60;         // a dip is followed this many widths from its centre

// The glitches of one crystal at azimuth phi (energies as measured: E / (1 + s)).
void crystal_glitches(const GlitchSetup& st, double phi, int number, std::vector<Glitch>& out) {
  const std::optional<GlitchFrame> f = st.crystal.frame(st.h, st.ref, phi);
  if (!f) return;
  const double lo = st.kev_from * (1 + st.scale), hi = st.kev_to * (1 + st.scale);
  const std::array<int, 3> n = st.crystal.index_bounds(hi);
  for (int h = -n[0]; h <= n[0]; ++h)
    for (int k = -n[1]; k <= n[1]; ++k)
      for (int l = -n[2]; l <= n[2]; ++l) {
        const std::array<int, 3> g{h, k, l};
        if (!st.crystal.allowed(g) || g == std::array<int, 3>{0, 0, 0} || g == st.h) continue;
        const std::optional<GlitchPoint> p = glitch_point(*f, g);
        if (!p || p->kev < lo || p->kev > hi) continue;
        Glitch x;
        x.kev = p->kev / (1 + st.scale);
        x.crystal = number;
        x.g = g;
        x.chi = st.crystal.chi(h, k, l, p->kev);
        x.gamma_g = p->gamma_g;
        const double b = p->gamma_0 / std::max(std::fabs(p->gamma_g), kLeastGamma);
        const double rate = std::fabs(alpha_rate(*f, *p));  // 1/keV
        x.secondary_width_ev = rate > 0 ? 1000 * 4 * x.chi / (std::sqrt(b) * rate) : 0;
        const double chi_h = st.crystal.chi(st.h[0], st.h[1], st.h[2], p->kev);
        const double ch = std::max(chi_h, 1e-30);
        x.share = x.chi * x.chi / (x.chi * x.chi + ch * ch);
        // The primary passes E |chi_h| / sin^2(theta_B) (its Darwin width E dtheta cot(theta_B)),
        // and the divergence E delta cot(theta_B), at one setting of the angle.
        const double sin_t = p->gamma_0, cot_t = std::sqrt(1 - sin_t * sin_t) / sin_t;
        const double band = 1000 * p->kev * chi_h / (sin_t * sin_t);
        const double spread = 1000 * p->kev * st.divergence * cot_t;
        x.width_ev = std::sqrt(x.secondary_width_ev * x.secondary_width_ev + band * band + spread * spread);
        x.depth = x.width_ev > 0 ? x.share * x.secondary_width_ev / x.width_ev : 0;
        out.push_back(x);
      }
}

bool by_energy(const Glitch& a, const Glitch& b) {
  if (a.kev != b.kev) return a.kev < b.kev;
  if (a.crystal != b.crystal) return a.crystal < b.crystal;
  return a.g < b.g;
}

}  // namespace

std::vector<Glitch> find_glitches(const GlitchSetup& st) {
  std::vector<Glitch> out;
  if (!st.crystal.allowed(st.h) || st.phi.empty() || !(st.kev_to >= st.kev_from)) return out;
  crystal_glitches(st, st.phi[0], 1, out);
  if (st.channel_cut) {
    // The second crystal reflects -h on the beam k0 + h: its secondary g' meets the sphere where
    // g = h + g' does for the first, at the same energy.
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < first; ++i) {
      Glitch x = out[i];
      x.crystal = 2;
      for (int j = 0; j < 3; ++j) x.g[j] = out[i].g[j] - st.h[j];
      out.push_back(x);
    }
  } else if (st.phi.size() > 1) {
    crystal_glitches(st, st.phi[1], 2, out);
  }
  std::sort(out.begin(), out.end(), by_energy);
  return out;
}

std::vector<double> relative_flux(const std::vector<Glitch>& glitches, const std::vector<double>& kev) {
  std::vector<double> flux(kev.size(), 1.0);
  if (kev.empty()) return flux;
  for (const Glitch& x : glitches) {
    const double half = std::max(x.width_ev, 1e-6) / 2000;  // keV
    const auto lo = std::lower_bound(kev.begin(), kev.end(), x.kev - kReach * 2 * half);
    const auto hi = std::upper_bound(kev.begin(), kev.end(), x.kev + kReach * 2 * half);
    for (auto it = lo; it != hi; ++it) {
      const double t = (*it - x.kev) / half;
      flux[it - kev.begin()] *= 1 - x.depth / (1 + t * t);
    }
  }
  return flux;
}

GlitchLines glitch_lines(const std::vector<Glitch>& glitches, double merge_ev) {
  GlitchLines out;
  double kept = 1;
  for (const Glitch& x : glitches) {
    if (!out.kev.empty() && (x.kev - out.kev.back()) * 1000 <= merge_ev) {
      kept *= 1 - x.depth;
      out.depth.back() = 1 - kept;
      continue;
    }
    kept = 1 - x.depth;
    out.kev.push_back(x.kev);
    out.depth.push_back(x.depth);
  }
  return out;
}

AzimuthScan scan_azimuth(const GlitchSetup& st, const std::vector<double>& phis, int threads) {
  AzimuthScan out;
  out.phi = phis;
  out.lines.assign(phis.size(), 0);
  out.deepest.assign(phis.size(), 0);
  out.lost_ev.assign(phis.size(), 0);
  WorkPool pool(std::min<int>(thread_count(threads), static_cast<int>(std::max<std::size_t>(1, phis.size()))));
  pool.run(static_cast<std::int64_t>(phis.size()), [&](std::int64_t i) {
    GlitchSetup at = st;
    at.phi = {phis[i]};
    if (st.phi.size() > 1 && !st.channel_cut) at.phi.push_back(phis[i] + st.phi[1] - st.phi[0]);
    const std::vector<Glitch> g = find_glitches(at);
    const GlitchLines lines = glitch_lines(g);
    out.lines[i] = static_cast<std::int32_t>(lines.kev.size());
    for (double d : lines.depth) out.deepest[i] = std::max(out.deepest[i], d);
    for (const Glitch& x : g) out.lost_ev[i] += x.depth * x.width_ev * kPi / 2;
  });
  return out;
}

}  // namespace korva
