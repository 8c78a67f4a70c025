// The psi-energy map: the multiple-diffraction events of the primary reflection at every energy
// of a range, reusing across energies what does not depend on the wavelength.
#include "engine/energy_map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "crystal/angles.h"
#include "engine/event_intensity.h"
#include "engine/event_peak.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "engine/reflection_sums.h"
#include "engine/scan_profile.h"
#include "engine/work_pool.h"

namespace korva {

namespace {

constexpr std::size_t kSampledEnergies = 64;  // energies searched first for the strongest event

// A secondary reflection with everything of its event pair that the wavelength leaves alone:
// height p along h*, distance rho from the axis and azimuth az are fixed by the lattice, so
// that at each wavelength only cos(beta) = (c^2 + rho^2 - R_p^2) / (2 c rho) is new.
struct Candidate {
  int hs, ks, ls, hc, kc, lc;
  double p, len_sq, lenc_sq, rho2, rho, dz2, az;
  int fs, fc;  // reflections in ReflectionSums
};

// One energy ready for its events: the primary, the pass constants and the dispersion.
struct EnergySetup {
  bool ok = false;
  const MapEnergy* energy = nullptr;
  Sample sample;
  PrimaryReflection primary;
  PassConstants pc;
  PrimaryPass pp;
};

// The two events of one pair at one energy (directions 1 and 2): two points of the map.
struct MapPair {
  int candidate;
  float psi[2];
  float gain, loss, strength, fwhm;
  bool born, dies;
};

// The engine's test that the pair exists at a wavelength (its rejection tests b, c, e).
bool meets_sphere(const Candidate& cd, const PassConstants& pc, double& cos_beta, double& rp2) {
  if (cd.p < pc.p_lo || cd.p > pc.p_hi || cd.len_sq > pc.limit) return false;
  rp2 = pc.k * pc.k - cd.dz2;
  cos_beta = (pc.c * pc.c + cd.rho2 - rp2) / (2 * pc.c * cd.rho);
  return !(std::fabs(cos_beta) > 1);
}

double shortest_wavelength(const EnergyMapInputs& in) {
  double lam = 0;
  for (const MapEnergy& e : in.energies)
    if (lam == 0 || e.beam.alam1 < lam) lam = e.beam.alam1;
  return lam;
}

// Every secondary whose circle meets the Ewald sphere at some wavelength of the range: the
// index box and the limiting sphere of the shortest wavelength, and |cos beta| <= 1 at the
// largest distance c of the sphere's centre (cos beta only shrinks as c grows).
std::vector<Candidate> find_candidates(const EnergyMapInputs& in, const ReciprocalMetric& g,
                                       const ReferenceDirection& ref, ReflectionSums& sums, std::int64_t most,
                                       bool& over) {
  std::vector<Candidate> out;
  const double lam = shortest_wavelength(in);
  if (!(lam > 0)) return out;
  const PrimaryReflection& pr = in.primary;
  const auto gp = g.lower(pr.h, pr.k, pr.l);
  const double s = std::sqrt(g.length_sq(pr.h, pr.k, pr.l)), half_s = s / 2;
  const double k = 1.0 / lam, k2 = k * k;
  const double c = std::sqrt(std::max(0.0, k2 - s * s / 4));
  const double margin = 1e-6;  // relative: the passes form c from the rounded Bragg angle
  const IndexBox box = index_box(in.cell, static_cast<float>(lam));
  for (int hs = -box.hmax; hs <= box.hmax; ++hs)
    for (int ks = -box.kmax; ks <= box.kmax; ++ks)
      for (int ls = -box.lmax; ls <= box.lmax; ++ls) {
        if (hs == 0 && ks == 0 && ls == 0) continue;
        const double p = (gp[0] * hs + gp[1] * ks + gp[2] * ls) / s;
        if (p < half_s - k * (1 + margin) || p > half_s + k * (1 + margin)) continue;
        const double len_sq = g.length_sq(hs, ks, ls);
        if (len_sq > 4 * k2 * (1 + margin)) continue;
        const double rho2 = len_sq - p * p;
        if (rho2 < 1e-6) continue;
        const double rho = std::sqrt(rho2);
        const double dz2 = (half_s - p) * (half_s - p);
        const double num = c * c + rho2 - (k2 - dz2);
        if (std::fabs(num) > 2 * c * rho * (1 + margin)) continue;
        if (static_cast<std::int64_t>(out.size()) >= most) {
          over = true;
          return out;
        }
        Candidate cd{hs, ks, ls, pr.h - hs, pr.k - ks, pr.l - ls, p, len_sq, 0, rho2, rho, dz2, 0, 0, 0};
        cd.lenc_sq = g.length_sq(cd.hc, cd.kc, cd.lc);
        cd.az = azimuth(ref, g, hs, ks, ls);
        cd.fs = sums.add(hs, ks, ls, static_cast<float>(std::sqrt(len_sq) / 2));
        cd.fc = sums.add(cd.hc, cd.kc, cd.lc, static_cast<float>(std::sqrt(cd.lenc_sq) / 2));
        out.push_back(cd);
      }
  return out;
}

// The largest indices of the map's reflections: the secondaries within the index box of the
// shortest wavelength and their couplings h - h'.
IndexBounds map_index_bounds(const EnergyMapInputs& in) {
  const double lam = shortest_wavelength(in);
  if (!(lam > 0)) return kDefaultIndexBounds;
  const IndexBox box = index_box(in.cell, static_cast<float>(lam));
  return {box.hmax + std::abs(in.primary.h), box.kmax + std::abs(in.primary.k), box.lmax + std::abs(in.primary.l)};
}

// The primary, pass constants and primary intensity at one energy (as a one-line pass).
EnergySetup setup_energy(const EnergyMapInputs& in, const MapEnergy& e, const ReciprocalMetric& g,
                         const ReflectionSums& sums, int primary_sums) {
  EnergySetup st;
  st.energy = &e;
  st.sample = in.sample;
  st.sample.mu = e.mu;
  st.sample.muer = e.mu * st.sample.rkugel_cm;
  st.primary = in.primary;
  if (in.primary.f == 0.0f) {
    const StructureFactor F = sums.at(primary_sums, e.fp, e.fpp);
    st.primary.f = F.modulus;
    st.primary.phirad = F.phase;
  }
  if (st.primary.f < 0.001f) st.primary.phirad = st.primary.phi = 0;
  const std::optional<double> theta = primary_bragg_angle(st.primary, e.beam.alam1);
  if (!theta) return st;
  const WavelengthPass wave{1, e.beam.alam1, e.beam.dlam1, e.beam.flam1};
  st.pc = pass_constants(in.cell, st.primary, g, wave, *theta);
  st.pp = primary_reflection(e.beam, st.sample, st.primary, st.pc, *theta);
  const std::optional<float> W = psi_broadening(st.sample.eta, e.beam.divers, *theta);
  if (!W) return st;
  st.pp.W = *W;
  st.ok = true;
  return st;
}

// The calculated scan at one psi from the events of one energy: the primary level and every
// event's profile, through the accumulation a run's scan uses.
float scan_at_psi(const MapScanPoint& at, const PrimaryPass& pp, const std::vector<ScanEvent>& events) {
  const ScanGrid grid{at.psi, at.zsw, 0};
  std::vector<float> aint(1, 0.0f);
  ScanAccumulator acc(aint, grid, at.nnn);
  acc.add_to_slice(events, 0, 1);
  acc.finish(aint);
  return aint[0] + pp.Icalc;
}

// The events of every candidate at energy i, strong enough to keep; with `scan`, the calculated
// scan at its psi in `scan_value`.
std::vector<MapPair> energy_events(const std::vector<Candidate>& cands,
                                    const ReflectionSums& sums, const std::vector<EnergySetup>& setups,
                                    std::size_t i, const PsiFrame& frame, float floor, std::int64_t& evaluated,
                                    float& strongest, const MapScanPoint* scan = nullptr,
                                    float* scan_value = nullptr) {
  std::vector<MapPair> out;
  const EnergySetup& st = setups[i];
  if (!st.ok) return out;
  const EnergySetup* before = i > 0 && setups[i - 1].ok ? &setups[i - 1] : nullptr;
  const EnergySetup* after = i + 1 < setups.size() && setups[i + 1].ok ? &setups[i + 1] : nullptr;
  const MapEnergy& e = *st.energy;
  const double lam = st.pc.lam;
  std::vector<ScanEvent> scan_events;
  const ScanGrid scan_grid{scan ? scan->psi : 0.0f, scan ? scan->zsw : 1.0f, 0};
  for (std::size_t n = 0; n < cands.size(); ++n) {
    const Candidate& cd = cands[n];
    double cos_beta, rp2;
    if (!meets_sphere(cd, st.pc, cos_beta, rp2)) continue;
    ++evaluated;
    EventPair ev;
    ev.hs = cd.hs; ev.ks = cd.ks; ev.ls = cd.ls;
    ev.hc = cd.hc; ev.kc = cd.kc; ev.lc = cd.lc;
    ev.p = cd.p;
    ev.hs_len_sq = cd.len_sq;
    ev.rho2 = cd.rho2;
    ev.rho = cd.rho;
    ev.dz2 = cd.dz2;
    ev.cos_beta = cos_beta;
    ev.beta_rad = half_crossing_angle(st.pc.c, cd.rho, rp2);
    ev.beta_deg = static_cast<float>(ev.beta_rad * kDegreesPerRadian);
    ev.az = cd.az;
    const EventPsi psi = event_psi(frame, ev.az, ev.beta_rad);
    ev.psi_plus = psi.plus;
    ev.psi_minus = psi.minus;
    ev.theta_s = bragg_angle(lam, cd.len_sq);
    ev.theta_c = bragg_angle(lam, cd.lenc_sq);
    const StructureFactor Fs = sums.at(cd.fs, e.fp, e.fpp), Fc = sums.at(cd.fc, e.fp, e.fpp);
    ev.Fs = Fs.modulus;
    ev.phis = Fs.phase;
    ev.Fc = Fc.modulus;
    ev.phic = Fc.phase;
    ev.extcode = ev.Fs < 0.001f ? 2 : (ev.Fc < 0.001f ? 3 : 0);
    const EventIntensity ei = event_intensity(e.beam, st.sample, st.primary, st.pc, st.pp, ev);
    if (scan != nullptr && ei.Isel > scan->floor && std::isfinite(ei.Isel))
      make_scan_events(scan_grid, scan->nnn, ev, ei, st.pp, scan_events);
    if (!(ei.fwhm > 0)) continue;
    if (ei.Isel > strongest && std::isfinite(ei.Isel)) strongest = ei.Isel;
    if (!(ei.Isel >= floor)) continue;
    const float nb2 = st.pp.Nb * st.pp.Nb;
    const float gain = event_peak(integrated_event_intensity(nb2, ei.Ikorva), ei.fwhm);
    const float loss = event_peak(integrated_event_intensity(nb2, ei.Iaufhe), ei.fwhm);
    double cb0, rp0;
    const bool born = before != nullptr && !meets_sphere(cd, before->pc, cb0, rp0);
    const bool dies = after != nullptr && !meets_sphere(cd, after->pc, cb0, rp0);
    out.push_back({static_cast<int>(n), {ev.psi_plus, ev.psi_minus}, gain, loss, ei.Isel, ei.fwhm, born, dies});
  }
  if (scan != nullptr && scan_value != nullptr) *scan_value = scan_at_psi(*scan, st.pp, scan_events);
  return out;
}

// Curves in the order they first appear (energy, then search order), points by curve and energy.
// Points weaker than floor are left out; each energy's pairs are let go once taken.
void collect(EnergyMap& map, const std::vector<Candidate>& cands, std::vector<std::vector<MapPair>>& per_energy,
             const PsiFrame& frame, float floor) {
  std::vector<std::int32_t> curve_of(2 * cands.size(), -1);
  std::vector<std::int32_t> count;
  for (const auto& pairs : per_energy)
    for (const MapPair& p : pairs) {
      if (!(p.strength >= floor)) continue;
      for (int direction = 1; direction <= 2; ++direction) {
        std::int32_t& c = curve_of[2 * p.candidate + direction - 1];
        if (c < 0) {
          c = static_cast<std::int32_t>(map.direction.size());
          const Candidate& cd = cands[p.candidate];
          map.h.push_back(cd.hs); map.k.push_back(cd.ks); map.l.push_back(cd.ls);
          map.hc.push_back(cd.hc); map.kc.push_back(cd.kc); map.lc.push_back(cd.lc);
          map.direction.push_back(static_cast<std::int8_t>(direction));
          map.psi_touch.push_back(event_psi(frame, cd.az, 0.0).plus);
          count.push_back(0);
        }
        ++count[c];
      }
    }
  map.first_point.assign(count.size() + 1, 0);
  for (std::size_t c = 0; c < count.size(); ++c) map.first_point[c + 1] = map.first_point[c] + count[c];
  const std::size_t n = map.first_point.back();
  map.curve.resize(n); map.energy.resize(n); map.psi.resize(n); map.gain.resize(n);
  map.loss.resize(n); map.strength.resize(n); map.fwhm.resize(n); map.born.resize(n); map.dies.resize(n);
  std::vector<std::int32_t> next(map.first_point.begin(), map.first_point.end() - 1);
  for (std::size_t i = 0; i < per_energy.size(); ++i) {
    for (const MapPair& p : per_energy[i]) {
      if (!(p.strength >= floor)) continue;
      for (int direction = 1; direction <= 2; ++direction) {
        const std::int32_t c = curve_of[2 * p.candidate + direction - 1];
        const std::int32_t at = next[c]++;
        map.curve[at] = c;
        map.energy[at] = static_cast<std::int32_t>(i);
        map.psi[at] = p.psi[direction - 1];
        map.gain[at] = p.gain;
        map.loss[at] = p.loss;
        map.strength[at] = p.strength;
        map.fwhm[at] = p.fwhm;
        map.born[at] = p.born ? 1 : 0;
        map.dies[at] = p.dies ? 1 : 0;
      }
    }
    per_energy[i] = {};
  }
}

}  // namespace

EnergyMap compute_energy_map(const EnergyMapInputs& in, const EnergyMapOptions& options) {
  EnergyMap map;
  if (in.azimuth) map.azimuth = *in.azimuth;
  const ReciprocalMetric g = reciprocal_metric(in.metric);
  const AzimuthFrame azimuth = azimuth_frame(g, in.primary, in.ub, in.azimuth ? *in.azimuth : AzimuthChoice{});
  const ReferenceDirection& ref = azimuth.reference;
  const float psid = azimuth.psid;
  const int radkind = in.energies.empty() ? 0 : in.energies.front().beam.radkind;
  const PsiFrame frame{psid, radkind, in.psia};

  ReflectionSums sums(in.symmetry, in.atoms, in.tables, map_index_bounds(in));
  const PrimaryReflection& pr = in.primary;
  const int primary_sums = sums.add(pr.h, pr.k, pr.l, pr.stlprim);
  bool too_many = false;
  const std::vector<Candidate> cands = find_candidates(in, g, ref, sums, options.max_candidates, too_many);
  if (too_many) {
    map.incomplete = true;
    map.candidates = static_cast<std::int64_t>(cands.size()) + 1;
    return map;
  }

  std::vector<EnergySetup> setups;
  setups.reserve(in.energies.size());
  for (const MapEnergy& e : in.energies) {
    setups.push_back(setup_energy(in, e, g, sums, primary_sums));
    map.kev.push_back(e.kev);
    map.wavelength.push_back(e.beam.alam1);
    map.reachable.push_back(setups.back().ok ? 1 : 0);
    map.primary_f.push_back(setups.back().primary.f);
    map.primary_intensity.push_back(setups.back().ok ? setups.back().pp.Icalc : 0.0f);
  }

  // Energies side by side: thread t takes every threads-th of the energies listed.
  const std::size_t ne = in.energies.size();
  const int threads = std::max(1, std::min<int>(thread_count(options.threads), static_cast<int>(std::max<std::size_t>(ne, 1))));
  std::vector<std::vector<MapPair>> per_energy(ne);
  const MapScanPoint* scan = options.scan_at ? &*options.scan_at : nullptr;
  if (scan) map.scan_intensity.assign(ne, 0.0f);
  std::vector<std::int64_t> evaluated(threads, 0);
  std::vector<float> strongest(threads, 0.0f);
  std::atomic<std::int64_t> kept{0};
  std::atomic<bool> over{false};
  auto side_by_side = [&](const std::vector<std::size_t>& list, float floor, bool keep) {
    auto work = [&](int t) {
      for (std::size_t n = t; n < list.size() && !over.load(std::memory_order_relaxed); n += threads) {
        const std::size_t i = list[n];
        std::vector<MapPair> points = energy_events(cands, sums, setups, i, frame, floor, evaluated[t], strongest[t],
                                                    keep ? scan : nullptr, scan ? &map.scan_intensity[i] : nullptr);
        if (!keep) continue;
        const auto more = static_cast<std::int64_t>(2 * points.size());
        if (kept.fetch_add(more) + more > options.max_points)
          over = true;
        else
          per_energy[i] = std::move(points);
      }
    };
    std::vector<std::thread> pool;
    try {
      for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    } catch (...) {
      over = true;  // a thread that cannot start: the others end first
      for (std::thread& th : pool) th.join();
      throw;
    }
    work(0);
    for (std::thread& th : pool) th.join();
  };
  float floor = options.floor;
  if (options.floor_share) {
    // The strongest event at a sample of the energies bounds the floor from below: every point
    // at or above the share of the whole map's strongest is kept.
    std::vector<std::size_t> sample;
    const std::size_t stride = std::max<std::size_t>(1, ne / kSampledEnergies);
    for (std::size_t i = 0; i < ne; i += stride) sample.push_back(i);
    side_by_side(sample, std::numeric_limits<float>::infinity(), false);
    floor = *options.floor_share * *std::max_element(strongest.begin(), strongest.end());
  }
  std::vector<std::size_t> all(ne);
  for (std::size_t i = 0; i < ne; ++i) all[i] = i;
  side_by_side(all, floor, true);
  map.strongest = *std::max_element(strongest.begin(), strongest.end());
  if (options.floor_share) floor = *options.floor_share * map.strongest;
  map.floor = floor;
  if (over) {
    map.incomplete = true;
    per_energy = {};
  }
  collect(map, cands, per_energy, frame, floor);
  map.candidates = static_cast<std::int64_t>(cands.size());
  map.reflections = static_cast<std::int64_t>(sums.size());
  for (std::int64_t v : evaluated) map.evaluations += v;
  return map;
}

}  // namespace korva
