// Event search: the constants of a wavelength pass and the enumeration of the reciprocal-lattice
// points whose circle about h* crosses the Ewald sphere.
#include "engine/event_search.h"

#include <algorithm>
#include <chrono>
#include <complex>
#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

// trunc(2 x edge / lambda), kept inside the range the enumeration can count through.
int index_bound(float edge, float lam) {
  const float bound = std::trunc(2.0f * edge / lam);
  if (!(bound < static_cast<float>(kMaxReflectionIndex))) return kMaxReflectionIndex;
  return bound < 0 ? 0 : static_cast<int>(bound);
}

}  // namespace

PassConstants pass_constants(const Cell& cell, const PrimaryReflection& primary, const ReciprocalMetric& g,
                             const WavelengthPass& wave, double theta) {
  const float lam = wave.lam, dlam = wave.dlam;
  PassConstants pc;
  pc.pass = wave.pass;
  pc.lam = lam;
  pc.dlam = dlam;
  pc.wgt = wave.wgt;
  pc.s = std::sqrt(g.length_sq(primary.h, primary.k, primary.l));
  double half_band = static_cast<double>(lam) * dlam * 0.5;
  pc.k = 1.0 / lam;
  pc.k_lo = 1.0 / (lam + half_band);
  pc.k_hi = 1.0 / (lam - half_band);
  double quarter_s2 = pc.s * pc.s / 4;
  pc.c = std::cos(theta) / lam;
  pc.c_lo = std::sqrt(std::max(0.0, pc.k_lo * pc.k_lo - quarter_s2));
  pc.c_hi = std::sqrt(std::max(0.0, pc.k_hi * pc.k_hi - quarter_s2));
  pc.p_lo = pc.s / 2 - pc.k;
  pc.p_hi = pc.s / 2 + pc.k;
  pc.limit = 4 * pc.k * pc.k;
  const IndexBox box = index_box(cell, lam);
  pc.hmax = box.hmax;
  pc.kmax = box.kmax;
  pc.lmax = box.lmax;
  return pc;
}

IndexBox index_box(const Cell& cell, float lam) {
  return {index_bound(cell.a, lam), index_bound(cell.b, lam), index_bound(cell.c, lam)};
}

// One part of the cache: |F| by index triple and geometric sums by representative, each an
// open-addressing table of fixed size that starts afresh when three quarters full.
struct StructureFactorCache::Shard {
  std::mutex mutex;
  std::vector<std::uint64_t> f_keys;      // 0: empty
  std::vector<StructureFactor> f_values;
  std::size_t f_used = 0;
  std::vector<std::uint64_t> g_keys;
  std::vector<std::complex<double>> g_values;  // table_count per slot
  std::size_t g_used = 0;
};

namespace {

constexpr int kShards = 64;
constexpr std::size_t kFSlots = 1 << 13;               // per shard: 64 x 8192 x 20 bytes at most
constexpr std::size_t kSumBytesPerShard = 1 << 17;     // per shard, geometric sums

std::uint64_t reflection_key(int h, int k, int l) {
  auto field = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (field(h) << 42) | (field(k) << 21) | field(l);  // never 0 for indices within the bound
}
std::uint64_t mix(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

// Slot of key in a table of power-of-two size: its own or the empty one where it would go.
std::size_t probe(const std::vector<std::uint64_t>& keys, std::uint64_t key) {
  const std::size_t mask = keys.size() - 1;
  std::size_t i = (mix(key) >> 20) & mask;
  while (keys[i] != 0 && keys[i] != key) i = (i + 1) & mask;
  return i;
}

std::size_t sum_slots(int ntables) {
  std::size_t slots = 64;
  const std::size_t per_slot = 8 + 16 * static_cast<std::size_t>(std::max(1, ntables));
  while (slots * 2 * per_slot <= kSumBytesPerShard && slots < 8192) slots *= 2;
  return slots;
}

}  // namespace

StructureFactorCache::StructureFactorCache() : shards_(new Shard[kShards]) {}
StructureFactorCache::~StructureFactorCache() = default;

StructureFactorCache::Shard& StructureFactorCache::shard_of(std::uint64_t key) {
  return shards_[mix(key) >> 58];
}

const StructureFactorKernel* StructureFactorCache::kernel(StructureFactorCalculator& calculator) {
  const StructureFactorKernel* k = kernel_.load(std::memory_order_acquire);
  if (k) return k;
  std::lock_guard<std::mutex> lock(kernel_mutex_);
  k = kernel_.load(std::memory_order_relaxed);
  if (!k) {
    k = &calculator.kernel();
    kernel_.store(k, std::memory_order_release);
  }
  return k;
}

StructureFactor StructureFactorCache::get(StructureFactorCalculator& calculator, int h, int k, int l,
                                          float stl) {
  if (h < -kMaxReflectionIndex || h > kMaxReflectionIndex || k < -kMaxReflectionIndex ||
      k > kMaxReflectionIndex || l < -kMaxReflectionIndex || l > kMaxReflectionIndex)
    return {};
  const std::uint64_t key = reflection_key(h, k, l);
  Shard& fs = shard_of(key);
  {
    std::lock_guard<std::mutex> lock(fs.mutex);
    if (!fs.f_keys.empty()) {
      const std::size_t i = probe(fs.f_keys, key);
      if (fs.f_keys[i] == key) return fs.f_values[i];
    }
  }
  auto t0 = timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const StructureFactorKernel& fast = *kernel(calculator);
  const int nt = fast.table_count();
  std::complex<double> local[16];
  std::vector<std::complex<double>> heap;
  std::complex<double>* sums = local;
  if (nt > 16) {
    heap.resize(static_cast<std::size_t>(nt));
    sums = heap.data();
  }
  const OrbitMember m = fast.representative(h, k, l);
  const std::uint64_t rkey = reflection_key(m.h, m.k, m.l);
  Shard& gs = shard_of(rkey);
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(gs.mutex);
    if (!gs.g_keys.empty()) {
      const std::size_t i = probe(gs.g_keys, rkey);
      if (gs.g_keys[i] == rkey) {
        std::copy_n(&gs.g_values[i * nt], nt, sums);
        found = true;
      }
    }
  }
  if (!found) {
    fast.table_sums(m.h, m.k, m.l, sums);
    ++sums_;
    std::lock_guard<std::mutex> lock(gs.mutex);
    if (gs.g_keys.empty() || 4 * (gs.g_used + 1) > 3 * gs.g_keys.size()) {
      gs.g_keys.assign(sum_slots(nt), 0);
      gs.g_values.assign(gs.g_keys.size() * nt, {});
      gs.g_used = 0;
    }
    const std::size_t i = probe(gs.g_keys, rkey);
    if (gs.g_keys[i] == 0) {
      gs.g_keys[i] = rkey;
      std::copy_n(sums, nt, &gs.g_values[i * nt]);
      ++gs.g_used;
    }
  }
  const StructureFactor F = fast.combine(sums, m.shift, stl);
  ++computed_;
  {
    std::lock_guard<std::mutex> lock(fs.mutex);
    if (fs.f_keys.empty() || 4 * (fs.f_used + 1) > 3 * fs.f_keys.size()) {
      fs.f_keys.assign(kFSlots, 0);
      fs.f_values.assign(kFSlots, {});
      fs.f_used = 0;
    }
    const std::size_t i = probe(fs.f_keys, key);
    if (fs.f_keys[i] == 0) {
      fs.f_keys[i] = key;
      fs.f_values[i] = F;
      ++fs.f_used;
    }
  }
  if (timing)
    nanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  return F;
}

std::size_t StructureFactorCache::size() const { return static_cast<std::size_t>(computed_.load()); }
std::size_t StructureFactorCache::representatives() const { return static_cast<std::size_t>(sums_.load()); }
double StructureFactorCache::seconds() const { return 1e-9 * static_cast<double>(nanos_.load()); }

// Angle (radians) at the rotation axis between the sphere's centre and a crossing of the
// circle of radius rho with the sphere's circle of radius sqrt(rp2) at distance c, from
// both its sine (Heron's formula) and its cosine, so that it is exact near 0 and 180 degrees.
double half_crossing_angle(double c, double rho, double rp2) {
  const double rp = std::sqrt(std::max(0.0, rp2));
  // (2 c rho sin beta)^2 and 2 c rho cos beta.
  const double squared_sine_term = (c + rho + rp) * (-c + rho + rp) * (c - rho + rp) * (c + rho - rp);
  return std::atan2(std::sqrt(std::max(0.0, squared_sine_term)), c * c + rho * rho - rp2);
}

float bragg_angle(double lam, double len_sq) {
  double sin_theta = std::min(1.0, lam * std::sqrt(len_sq) / 2);
  return static_cast<float>(std::asin(sin_theta));
}

long search_row_range(const PrimaryReflection& primary, const ReferenceDirection& ref,
                      const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                      StructureFactorCache& sf, StructureFactorCalculator& calculator,
                      std::int64_t row_begin, std::int64_t row_end,
                      const std::function<bool(const EventPair&)>& take) {
  const auto gp = g.lower(primary.h, primary.k, primary.l);
  const double s = pc.s, half_s = s / 2, k2 = pc.k * pc.k, c = pc.c;
  const std::int64_t krow = 2 * static_cast<std::int64_t>(pc.kmax) + 1;
  long survivors = 0;
  for (std::int64_t row = row_begin; row < row_end; ++row) {
    const int hs = static_cast<int>(row / krow) - pc.hmax;
    const int ks = static_cast<int>(row % krow) - pc.kmax;
    for (int ls = -pc.lmax; ls <= pc.lmax; ++ls) {
      if (hs == 0 && ks == 0 && ls == 0) continue;  // the origin is no secondary reflection
      double p = (gp[0] * hs + gp[1] * ks + gp[2] * ls) / s;
      if (p < pc.p_lo || p > pc.p_hi) continue;     // height outside the sphere's slab
      double len_sq = g.length_sq(hs, ks, ls);
      if (len_sq > pc.limit) continue;              // outside the limiting sphere
      double rho2 = len_sq - p * p;
      if (rho2 < 1e-6) continue;                    // on the rotation axis: never crosses
      double rho = std::sqrt(rho2);
      double dz2 = (half_s - p) * (half_s - p);
      double rp2 = k2 - dz2;
      double cos_beta = (c * c + rho2 - rp2) / (2 * c * rho);
      if (std::fabs(cos_beta) > 1) continue;        // its circle misses the Ewald sphere

      EventPair ev;
      ev.hs = hs; ev.ks = ks; ev.ls = ls;
      ev.hc = primary.h - hs; ev.kc = primary.k - ks; ev.lc = primary.l - ls;
      ev.p = p;
      ev.hs_len_sq = len_sq;
      ev.rho2 = rho2;
      ev.rho = rho;
      ev.dz2 = dz2;
      ev.cos_beta = cos_beta;
      ev.beta = half_crossing_angle(c, rho, rp2);
      ev.BETA = static_cast<float>(ev.beta * kDegreesPerRadian);
      ev.az = azimuth(ref, g, hs, ks, ls);
      const EventPsi psi = event_psi(frame, ev.az, ev.beta);
      ev.psi_plus = psi.plus;
      ev.psi_minus = psi.minus;
      double lenc_sq = g.length_sq(ev.hc, ev.kc, ev.lc);
      ev.theta_s = bragg_angle(pc.lam, len_sq);
      ev.theta_c = bragg_angle(pc.lam, lenc_sq);
      const StructureFactor Fs = sf.get(calculator, hs, ks, ls, static_cast<float>(std::sqrt(len_sq) / 2));
      const StructureFactor Fc =
          sf.get(calculator, ev.hc, ev.kc, ev.lc, static_cast<float>(std::sqrt(lenc_sq) / 2));
      ev.Fs = Fs.modulus;
      ev.phis = Fs.phase;
      ev.Fc = Fc.modulus;
      ev.phic = Fc.phase;
      ev.extcode = ev.Fs < 0.001f ? 2 : (ev.Fc < 0.001f ? 3 : 0);
      ++survivors;
      if (!take(ev)) return survivors;
    }
  }
  return survivors;
}

long search_events(const PrimaryReflection& primary, const ReferenceDirection& ref,
                   const PsiFrame& frame, const ReciprocalMetric& g, const PassConstants& pc,
                   StructureFactorCache& sf, StructureFactorCalculator& calculator,
                   const std::function<bool(const EventPair&)>& take,
                   const std::function<bool(double)>& on_row) {
  const std::int64_t rows = search_rows(pc);
  long survivors = 0;
  bool more = true;
  auto counted = [&](const EventPair& ev) {
    more = take(ev);
    return more;
  };
  for (std::int64_t row = 0; row < rows && more; ++row) {
    if (on_row && !on_row(static_cast<double>(row) / static_cast<double>(rows))) return survivors;
    survivors += search_row_range(primary, ref, frame, g, pc, sf, calculator, row, row + 1, counted);
  }
  return survivors;
}

}  // namespace korva
