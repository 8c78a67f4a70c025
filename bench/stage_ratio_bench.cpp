// Plain scalar forms of the engine's stages, timed on a sample of a deck's work, and the peak
// memory of a stretch of the bench. What each plain form is:
//  - search: every index triple of the box (sampled rows), the geometry and the rejection tests
//    written out in double, one triple after the other (acos for the half-angle, the azimuth from
//    its components), with no row limits, no hoisting across triples and no vector code;
//  - structure factors: the plain summation over all atoms and operators
//    (StructureFactorCalculator::compute) of the reflections the engine asks for;
//  - intensities, list, profiles: the engine's own per-event functions (event_intensity,
//    make_scan_events, store_event_made with make_record) called one pair after the other on one
//    thread, on pairs whose structure factors are already known (as the engine's stage gets them);
//  - scan: scan_contribution, the scalar per-step profile, for each sampled event at each
//    sampled step (every step of the scan, not only those an event can reach).
#include "stage_ratio_bench.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "crystal/absorption.h"
#include "crystal/angles.h"
#include "crystal/structure_factor.h"
#include "engine/event_intensity.h"
#include "engine/event_list.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "engine/scan_profile.h"
#include "engine/structure_factor_cache.h"
#include "run/deck.h"
#include "run/run_state.h"
#include "run/radiation.h"
#include "textio/units.h"

namespace korva::bench {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr double kSearchTriples = 2e7;         // index triples of the plain search, all passes
constexpr std::size_t kPairsKept = 100000;     // event pairs kept for the later stages
constexpr std::size_t kPlainReflections = 4000;
constexpr double kEventSteps = 1e7;            // event-steps of the plain scan

// Everything the engine reads, as the run sets it up before the passes.
struct DeckSetup {
  RunState d;
  std::optional<StructureFactorCalculator> calc;
  ReciprocalMetric g;
  ReferenceDirection ref;
  PsiFrame frame;
};

bool set_up(const std::string& deck_file, DeckSetup& s) {
  std::ifstream in(deck_file);
  textio::StreamSource source(in);
  DeckTrail trail;
  RunState& d = s.d;
  if (!read_deck_items_1_to_10(d, source, trail)) return false;
  s.calc.emplace(d.symmetry, d.atoms, d.tables);
  textio::StringOutput messages;
  if (!primary_setup(d, *s.calc, messages)) return false;
  const LinearAbsorption absorption = linear_absorption(d.tables, d.beam.alam1, d.metric.vol);
  d.sample.mu = absorption.mu;
  d.sample.muer = d.sample.mu * d.sample.rkugel_cm;
  // The scan's last step, as the run sizes its arrays.
  const float steps = (d.scan.psie - d.scan.psia) * d.scan.zsw;
  if (!std::isfinite(steps) || std::fabs(steps) > 1e8f) return false;
  d.scan.nstep = static_cast<std::int32_t>(std::lround(steps));
  s.g = reciprocal_metric(d.metric);
  s.ref = reference_direction(s.g, d.primary);
  const float psid = d.ub ? diffractometer_psi_offset(*d.ub, d.primary, s.ref) : 0.0f;
  s.frame = PsiFrame{psid, d.beam.radkind, d.scan.psia};
  // The largest indices of all passes' reflections, as the engine tells the kernel.
  IndexBounds b;
  for (int pass = 1; pass <= d.beam.passes(); ++pass) {
    const IndexBox box = index_box(d.cell, wavelength_pass(d.beam, pass).lam);
    b.h = std::max(b.h, box.hmax + std::abs(d.primary.h));
    b.k = std::max(b.k, box.kmax + std::abs(d.primary.k));
    b.l = std::max(b.l, box.lmax + std::abs(d.primary.l));
  }
  s.calc->refresh(b);
  return true;
}

float plain_fold(float psi, int radkind, float psia) {
  if (psi > 180) psi -= 360;
  if (psi < -180) psi += 360;
  if (radkind > 0 && psia >= 0 && psi < 0) psi += 360;
  return psi;
}

// What a search finds on some rows: the count of pairs and a sum of their indices.
struct Found {
  std::int64_t pairs = 0;
  std::int64_t index_sum = 0;
};

// The plain search over rows 0, stride, 2 stride, ... of the pass's index box. Like the
// engine's search it hands every pair on as an EventPair (here into a block that is cleared
// when full), without structure factors.
Found plain_search(const DeckSetup& s, const PassConstants& pc, std::int64_t stride, double& sink) {
  const ReciprocalMetric& g = s.g;
  const ReferenceDirection& ref = s.ref;
  const PrimaryReflection& prim = s.d.primary;
  Found f;
  std::vector<EventPair> block;
  block.reserve(4096);
  const std::int64_t krow = 2 * static_cast<std::int64_t>(pc.kmax) + 1;
  // G* h (covariant components of the primary).
  const double px = g.g11 * prim.h + g.g12 * prim.k + g.g13 * prim.l;
  const double py = g.g12 * prim.h + g.g22 * prim.k + g.g23 * prim.l;
  const double pz = g.g13 * prim.h + g.g23 * prim.k + g.g33 * prim.l;
  for (std::int64_t row = 0; row < search_rows(pc); row += stride) {
    const int hs = static_cast<int>(row / krow) - pc.hmax;
    const int ks = static_cast<int>(row % krow) - pc.kmax;
    for (int ls = -pc.lmax; ls <= pc.lmax; ++ls) {
      if (hs == 0 && ks == 0 && ls == 0) continue;
      // G* h', then the height of h'* along h* and |h'*|^2.
      const double gx = g.g11 * hs + g.g12 * ks + g.g13 * ls;
      const double gy = g.g12 * hs + g.g22 * ks + g.g23 * ls;
      const double gz = g.g13 * hs + g.g23 * ks + g.g33 * ls;
      const double p = (px * hs + py * ks + pz * ls) / pc.s;
      if (p < pc.p_lo || p > pc.p_hi) continue;
      const double len_sq = hs * gx + ks * gy + ls * gz;
      if (len_sq > pc.limit) continue;
      const double rho2 = len_sq - p * p;
      if (rho2 < 1e-6) continue;
      const double rho = std::sqrt(rho2);
      const double dz2 = (pc.s / 2 - p) * (pc.s / 2 - p);
      const double rp2 = pc.k * pc.k - dz2;
      const double cos_beta = (pc.c * pc.c + rho2 - rp2) / (2 * pc.c * rho);
      if (std::fabs(cos_beta) > 1) continue;
      EventPair ev;
      ev.hs = hs; ev.ks = ks; ev.ls = ls;
      ev.hc = prim.h - hs; ev.kc = prim.k - ks; ev.lc = prim.l - ls;
      ev.p = p;
      ev.hs_len_sq = len_sq;
      ev.rho2 = rho2;
      ev.rho = rho;
      ev.dz2 = dz2;
      ev.cos_beta = cos_beta;
      ev.beta_rad = std::acos(cos_beta);
      ev.beta_deg = static_cast<float>(ev.beta_rad * kDegreesPerRadian);
      const double along = (ref.refx * gx + ref.refy * gy + ref.refz * gz) / ref.rstar;
      const double across = (hs * ref.qsign[0] + ks * ref.qsign[1] + ls * ref.qsign[2]) * ref.side_scale;
      ev.az = std::atan2(across, along);
      ev.psi_plus = plain_fold(static_cast<float>((ev.az + ev.beta_rad) * kDegreesPerRadian + s.frame.psid),
                               s.frame.radkind, s.frame.psia);
      ev.psi_minus = plain_fold(static_cast<float>((ev.az - ev.beta_rad) * kDegreesPerRadian + s.frame.psid),
                                s.frame.radkind, s.frame.psia);
      const double lenc_sq = g.length_sq(ev.hc, ev.kc, ev.lc);
      ev.theta_s = static_cast<float>(std::asin(std::min(1.0, pc.lam * std::sqrt(len_sq) / 2)));
      ev.theta_c = static_cast<float>(std::asin(std::min(1.0, pc.lam * std::sqrt(lenc_sq) / 2)));
      ++f.pairs;
      f.index_sum += 961 * hs + 31 * ks + ls;
      if (block.size() == block.capacity()) {
        sink += block.back().psi_plus + block.front().theta_c;
        block.clear();
      }
      block.push_back(ev);
    }
  }
  for (const EventPair& ev : block) sink += ev.psi_minus + ev.theta_s;
  return f;
}

// The engine's search over the same rows (structure factors through a cache): its pairs, the
// first kPairsKept of them kept.
Found engine_search(DeckSetup& s, const PassConstants& pc, std::int64_t stride, StructureFactorCache& cache,
                    std::vector<EventPair>& kept) {
  Found f;
  for (std::int64_t row = 0; row < search_rows(pc); row += stride)
    search_row_range(s.d.primary, s.ref, s.frame, s.g, pc, cache, *s.calc, row, row + 1, [&](const EventPair& ev) {
      ++f.pairs;
      f.index_sum += 961 * ev.hs + 31 * ev.ks + ev.ls;
      if (kept.size() < kPairsKept) kept.push_back(ev);
      return true;
    });
  return f;
}

// Microseconds per structure factor of the plain summation over the reflections of some pairs.
double plain_structure_factors(DeckSetup& s, const std::vector<EventPair>& pairs, std::int64_t& computed) {
  const std::size_t step = std::max<std::size_t>(1, 2 * pairs.size() / kPlainReflections);
  float sum = 0;
  computed = 0;
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < pairs.size(); i += step) {
    const EventPair& ev = pairs[i];
    sum += s.calc->compute(ev.hs, ev.ks, ev.ls, static_cast<float>(std::sqrt(ev.hs_len_sq) / 2)).modulus;
    const double lenc_sq = s.g.length_sq(ev.hc, ev.kc, ev.lc);
    sum += s.calc->compute(ev.hc, ev.kc, ev.lc, static_cast<float>(std::sqrt(lenc_sq) / 2)).modulus;
    computed += 2;
  }
  const double seconds = since(t0);
  return computed > 0 ? 1e6 * seconds / static_cast<double>(computed) + (sum == -1.0f ? 1e-30 : 0) : 0;
}

// The per-event functions over the pairs of one pass, one after the other; seconds.
double plain_intensities(const DeckSetup& s, const PassConstants& pc, const PrimaryPass& pp,
                         const std::vector<EventPair>& pairs, std::vector<ScanEvent>& scan_events) {
  const RunState& d = s.d;
  const ScanGrid grid{d.scan.psia, d.scan.zsw, d.scan.nstep};
  const bool scan_on = d.scan.zsw1 > 0 && d.scan.nstep >= 0;
  EventList list;
  const auto t0 = Clock::now();
  for (const EventPair& ev : pairs) {
    const EventIntensity ei = event_intensity(d.beam, d.sample, d.primary, pc, pp, ev);
    if (scan_on && ei.Isel > d.scan.dru001) make_scan_events(grid, d.scan.nnn, ev, ei, pp, scan_events);
    const bool kept =
        store_event_made(d.scan, list, ev.psi_plus, ei.Isel, [&] { return make_record(pp, pc, ev, ei, 1, ev.psi_plus); }) &&
        store_event_made(d.scan, list, ev.psi_minus, ei.Isel, [&] { return make_record(pp, pc, ev, ei, 2, ev.psi_minus); });
    if (!kept) list = EventList{};  // the engine would end the pass here; the sample goes on
  }
  return since(t0);
}

// Nanoseconds per event-step of scan_contribution over a spread of the events and steps.
double plain_scan(const DeckSetup& s, const std::vector<ScanEvent>& events, std::int64_t& event_steps) {
  const ScanGrid grid{s.d.scan.psia, s.d.scan.zsw, s.d.scan.nstep};
  const std::int64_t steps = static_cast<std::int64_t>(grid.nstep) + 1;
  event_steps = 0;
  if (events.empty() || steps <= 0) return 0;
  const std::int64_t step_stride = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(steps / kEventSteps)));
  const std::int64_t steps_used = (steps + step_stride - 1) / step_stride;
  const std::int64_t nev = std::clamp<std::int64_t>(static_cast<std::int64_t>(kEventSteps / steps_used), 1,
                                                    static_cast<std::int64_t>(events.size()));
  const double event_stride = static_cast<double>(events.size()) / static_cast<double>(nev);
  const int nnn = s.d.scan.nnn;
  float sum = 0;
  const auto t0 = Clock::now();
  for (std::int64_t i = 0; i < nev; ++i) {
    const ScanEvent& e = events[static_cast<std::size_t>(static_cast<double>(i) * event_stride)];
    for (std::int64_t k = 0; k < steps; k += step_stride) {
      const auto k32 = static_cast<std::int32_t>(k);
      sum += scan_contribution(e, nnn, k32, grid.psi(k32));
    }
  }
  const double seconds = since(t0);
  event_steps = nev * steps_used;
  return 1e9 * seconds / static_cast<double>(event_steps) + (sum == -1.0f ? 1e-30 : 0);
}

double status_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) {
      std::istringstream in(line.substr(key.size()));
      double kb = 0;
      in >> kb;
      return kb / 1024.0;
    }
  return 0;
}

}  // namespace

PlainStages plain_stages(const std::string& deck_file) {
  PlainStages r;
  DeckSetup s;
  if (!set_up(deck_file, s)) return r;
  RunState& d = s.d;
  StructureFactorCache cache;
  std::vector<EventPair> all_pairs;
  std::vector<ScanEvent> scan_events;
  double intensity_s = 0;
  bool same = true;
  const int passes = d.beam.passes();
  for (int pass = 1; pass <= passes; ++pass) {
    const WavelengthPass wave = wavelength_pass(d.beam, pass);
    const std::optional<double> theta = primary_bragg_angle(d.primary, wave.lam);
    if (!theta) break;
    const std::optional<float> W = psi_broadening(d.sample.eta, d.beam.divers, *theta);
    if (!W) break;
    const PassConstants pc = pass_constants(d.cell, d.primary, s.g, wave, *theta);
    PrimaryPass pp = primary_reflection(d.beam, d.sample, d.primary, pc, *theta);
    pp.W = *W;
    const std::int64_t rows = search_rows(pc);
    const double row_length = 2.0 * pc.lmax + 1;
    const double box = static_cast<double>(rows) * row_length;
    const auto stride = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(box * passes / kSearchTriples)));
    const double sampled_rows = static_cast<double>((rows + stride - 1) / stride);
    double sink = 0;
    const auto t0 = Clock::now();
    const Found plain = plain_search(s, pc, stride, sink);
    const double plain_s = since(t0);
    r.checksum += sink;
    r.search_s += plain_s * static_cast<double>(rows) / sampled_rows;
    r.triples += box;
    r.triples_sampled += sampled_rows * row_length;
    std::vector<EventPair> pairs;
    const Found engine = engine_search(s, pc, stride, cache, pairs);
    same = same && plain.pairs == engine.pairs && plain.index_sum == engine.index_sum;
    r.pairs_sampled += static_cast<std::int64_t>(pairs.size());
    intensity_s += plain_intensities(s, pc, pp, pairs, scan_events);
    all_pairs.insert(all_pairs.end(), pairs.begin(), pairs.end());
    r.ok = true;
  }
  r.same_pairs = same;
  if (!r.ok) return r;
  if (r.pairs_sampled > 0) r.intensity_us = 1e6 * intensity_s / static_cast<double>(r.pairs_sampled);
  r.sf_us = plain_structure_factors(s, all_pairs, r.sf_sampled);
  r.scan_ns = plain_scan(s, scan_events, r.event_steps_sampled);
  return r;
}

PeakMemory reset_peak_memory() {
  PeakMemory m;
  m.resident_before_mb = status_mb("VmRSS");
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  m.since_reset = clear.good();
  return m;
}

void read_peak_memory(PeakMemory& m) {
  if (m.since_reset) {
    m.peak_mb = status_mb("VmHWM");
  } else {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
}

}  // namespace korva::bench
