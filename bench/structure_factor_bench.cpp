// Structure-factor benchmark: the fast path against the plain scalar summation over the same
// reflections, in the same run; once over every reflection of a sphere, once in the order and
// with the repeats of an engine run.
#include "structure_factor_bench.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <vector>

#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "crystal/structure_factor_kernel.h"
#include "crystal/tables/atom_table.h"
#include "engine/event_intensity.h"
#include "engine/event_search.h"
#include "run/deck.h"
#include "run/run_state.h"
#include "run/radiation.h"
#include "textio/units.h"

namespace korva::bench {

namespace {

using Clock = std::chrono::steady_clock;
// steady_clock is monotonic, so setting the system clock during a run cannot change the
// difference.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One reflection as compute() and the cache take it: its indices and stl, half the length of its
// reciprocal vector. stl is already a float here, so the plain and fast paths get the same bits.
struct Hkl {
  int h, k, l;
  float stl;
};

// Walks an index box with limits of its own on each axis and keeps the points whose stl is within
// smax.
std::vector<Hkl> reflections(const CellMetric& m, double smax) {
  std::vector<Hkl> out;
  // stl is half the vector length, so a length of up to 2 * smax is divided by the axis length.
  // With smax 0.5 and astar 0.06, 1 / 0.06 = 16.7 is cut to 16, and the added 1 makes hm 17.
  const int hm = static_cast<int>(2 * smax / m.astar) + 1, km = static_cast<int>(2 * smax / m.bstar) + 1,
            lm = static_cast<int>(2 * smax / m.cstar) + 1;
  for (int h = -hm; h <= hm; ++h)
    for (int k = -km; k <= km; ++k)
      for (int l = -lm; l <= lm; ++l) {
        const double stl = std::sqrt(reciprocal_length_sq(m, h, k, l)) / 2;
        // The origin has length zero and is left out. Both signs of every index stay in, so
        // symmetry-related reflections are listed separately and the cache has orbits to share.
        if ((h || k || l) && stl <= smax) out.push_back({h, k, l, static_cast<float>(stl)});
      }
  return out;
}

// The largest |h|, |k|, |l| of the reflections (what the engine tells the kernel before a run).
IndexBounds bounds_of(const std::vector<Hkl>& refl) {
  IndexBounds b;
  for (const Hkl& r : refl) {
    // Signs are dropped because the box is symmetric about zero: (-3, 1, 0) and (2, -4, 5) need
    // limits of at least 3, 4 and 5.
    b.h = std::max(b.h, std::abs(r.h));
    b.k = std::max(b.k, std::abs(r.k));
    b.l = std::max(b.l, std::abs(r.l));
  }
  return b;
}

// CPU seconds of the calling thread (the machine may be shared: waiting is not counted).
double thread_seconds() {
  timespec t{};
  // The clock belongs to the thread that reads it. Both readings of a difference must therefore
  // come from the same thread, which is why the replay's workers read it themselves.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds of a stage as CPU time of the thread and as wall time.
struct Seconds {
  double cpu = 0, wall = 0;
};
// The callable's return value is dropped, so the work has to leave its results in captured
// variables.
template <class F>
Seconds timed(F&& f) {
  const double c0 = thread_seconds();
  const auto t0 = Clock::now();
  f();
  // A braced list is evaluated left to right: the CPU clock is read first, then the wall clock.
  return {thread_seconds() - c0, since(t0)};
}

// Computes every reflection twice, by compute() and through a cache that starts empty, then sets
// the two results against each other. The fast time therefore includes filling the cache, which is
// why it is printed as amortised.
void compare(const char* name, const Symmetry& sym, const AtomSites& atoms, const ScatteringTables& tables,
             const std::vector<Hkl>& refl) {
  StructureFactorCalculator calc(sym, atoms, tables);
  std::vector<StructureFactor> plain(refl.size()), fast(refl.size());
  const Seconds plain_s = timed([&] {
    for (std::size_t i = 0; i < refl.size(); ++i) plain[i] = calc.compute(refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
  });
  // The index limits have to reach the calculator before the first cache request. This stands
  // outside the timed part, so the preparation is not counted in the fast time.
  calc.refresh(bounds_of(refl));
  StructureFactorCache cache;
  const Seconds fast_s = timed([&] {
    for (std::size_t i = 0; i < refl.size(); ++i)
      fast[i] = cache.get(calc, refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
  });
  double worst = 0, fmax = 0;
  for (const auto& F : plain) fmax = std::max(fmax, static_cast<double>(F.modulus));
  std::size_t same = 0;
  for (std::size_t i = 0; i < refl.size(); ++i) {
    // The values are compared as complex numbers. Phases just below pi and just above -pi describe
    // nearly the same value, yet their plain difference would be close to 2 pi.
    const auto a = std::polar<double>(plain[i].modulus, plain[i].phase), b = std::polar<double>(fast[i].modulus, fast[i].phase);
    // Reflections whose terms nearly cancel would make rounding look like a large relative error,
    // so with a largest modulus of 500 those up to 0.05 are passed over. A distance of 0.02 at
    // modulus 200 counts as 1e-4.
    if (plain[i].modulus > 1e-4 * fmax) worst = std::max(worst, std::abs(a - b) / plain[i].modulus);
    // Bit equality is counted over all reflections, the weak ones included, so this share and the
    // largest difference cover different sets.
    if (std::memcmp(&plain[i], &fast[i], sizeof(StructureFactor)) == 0) ++same;
  }
  const double n = static_cast<double>(refl.size());
  std::printf("\nstructure factors, %s: %zu reflections (%zu orbits, %d atoms, %d operators)\n", name, refl.size(),
              cache.representatives(), atoms.count(), sym.ns * (sym.ic == 1 ? 2 : 1));
  std::printf("  (CPU time of the thread; wall time in brackets)\n");
  std::printf("  plain scalar summation          : %8.3f us per reflection (%.3f)\n", 1e6 * plain_s.cpu / n,
              1e6 * plain_s.wall / n);
  std::printf("  fast (orbits, vectorised, cache): %8.3f us per reflection, amortised (%.3f)\n", 1e6 * fast_s.cpu / n,
              1e6 * fast_s.wall / n);
  std::printf("  ratio fast / plain              : %8.4f (%.4f)\n", fast_s.cpu / plain_s.cpu, fast_s.wall / plain_s.wall);
  std::printf("  largest relative difference     : %8.2e (|F| above 1e-4 of the largest); %.4f of the values bit-equal\n",
              worst, static_cast<double>(same) / n);
  std::fflush(stdout);
}

// The reflections in the order an engine run asks for them: F(h') and F(h - h') of every
// event pair of every pass, repeats included. Empty when the primary is out of reach.
std::vector<Hkl> engine_requests(RunState& d) {
  std::vector<Hkl> out;
  StructureFactorCalculator calc(d.symmetry, d.atoms, d.tables);
  textio::StringOutput messages;
  if (!primary_setup(d, calc, messages)) return out;
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  StructureFactorCache cache;
  for (int pass = 1; pass <= d.beam.passes(); ++pass) {
    const WavelengthPass wave = wavelength_pass(d.beam, pass);
    const std::optional<double> theta = primary_bragg_angle(d.primary, wave.lam);
    if (!theta) break;
    const PassConstants pc = pass_constants(d.cell, d.primary, g, wave, *theta);
    search_events(d.primary, reference_direction(g, d.primary), PsiFrame{0, d.beam.radkind, d.scan.psia}, g, pc,
                  cache, calc, [&](const EventPair& ev) {
                    const double lenc_sq = g.length_sq(ev.hc, ev.kc, ev.lc);
                    out.push_back({ev.hs, ev.ks, ev.ls, static_cast<float>(std::sqrt(ev.hs_len_sq) / 2)});
                    out.push_back({ev.hc, ev.kc, ev.lc, static_cast<float>(std::sqrt(lenc_sq) / 2)});
                    return true;
                  });
  }
  return out;
}

// Thread-seconds of the fast path over the requests on `threads` threads, each taking every
// threads-th block of them (as the engine's tasks take rows), with one cache for all.
struct Replay {
  double cpu_s = 0;  // thread CPU seconds together
  double wall_s = 0;
  std::size_t computed = 0, orbits = 0;
  std::size_t table_bytes = 0;  // memory the cache's tables took
};
// With `held`, the cache holds |F| and the phase of the requests' box and answers by
// modulus_phase(), as in an engine run.
Replay replay(StructureFactorCalculator& calc, const std::vector<Hkl>& requests, int threads, bool held = false) {
  // With two threads, thread 0 takes requests 0 to 4095 and 8192 to 12287, and thread 1 takes 4096
  // to 8191. Neighbouring requests stay on one thread, and each thread gets a share from all parts
  // of the list.
  constexpr std::size_t kBlock = 4096;
  // The calculator and the cache are prepared here, before any thread starts and before the clocks
  // are read; the workers then share both.
  calc.refresh(bounds_of(requests));
  StructureFactorCache cache;
  if (held) cache.hold(bounds_of(requests));
  // Each worker writes only its own element, so the times need no lock.
  std::vector<double> cpu(static_cast<std::size_t>(threads), 0.0);
  auto work = [&](int t) {
    const double c0 = thread_seconds();
    float sum = 0;
    for (std::size_t b = static_cast<std::size_t>(t) * kBlock; b < requests.size(); b += threads * kBlock)
      for (std::size_t i = b; i < std::min(requests.size(), b + kBlock); ++i)
        sum += held ? cache.modulus_phase(calc, requests[i].h, requests[i].k, requests[i].l, requests[i].stl).modulus
                    : cache.get(calc, requests[i].h, requests[i].k, requests[i].l, requests[i].stl).modulus;
    // Moduli are not negative, so the sum is never -1 and nothing is added. The test makes the
    // time depend on the sum, which keeps the compiler from dropping the calls.
    cpu[static_cast<std::size_t>(t)] = thread_seconds() - c0 + (sum == -1.0f ? 1 : 0);
  };
  const auto t0 = Clock::now();
  std::vector<std::thread> pool;
  // The calling thread does share 0 itself, so one thread fewer than asked for is started. The
  // copied lambda still refers to this function's locals, which the joins below keep alive long
  // enough.
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& th : pool) th.join();
  Replay r;
  // Wall time covers starting and joining the threads, whereas the CPU times are taken inside the
  // workers and leave that out.
  r.wall_s = since(t0);
  for (double c : cpu) r.cpu_s += c;
  r.computed = cache.size();
  r.orbits = cache.representatives();
  r.table_bytes = cache.bytes_taken();
  return r;
}

// The fast path with the engine's requests on one and two threads against the plain sum over
// the distinct reflections (at most max_plain of them, spread over all, scaled up).
void compare_engine_order(const char* name, RunState& d, std::size_t max_plain) {
  const std::vector<Hkl> requests = engine_requests(d);
  if (requests.empty()) {
    std::printf("\nstructure factors in engine order, %s: primary out of reach\n", name);
    return;
  }
  std::vector<Hkl> distinct;
  std::unordered_set<std::uint64_t> seen;
  for (const Hkl& r : requests) {
    const std::uint64_t key = (static_cast<std::uint64_t>(r.h + (1 << 20)) << 42) |
                              (static_cast<std::uint64_t>(r.k + (1 << 20)) << 21) |
                              static_cast<std::uint64_t>(r.l + (1 << 20));
    if (seen.insert(key).second) distinct.push_back(r);
  }
  StructureFactorCalculator calc(d.symmetry, d.atoms, d.tables);
  const std::size_t step = std::max<std::size_t>(1, distinct.size() / max_plain);
  std::size_t sampled = 0;
  const double c0 = thread_seconds();
  float sum = 0;
  for (std::size_t i = 0; i < distinct.size(); i += step, ++sampled)
    sum += calc.compute(distinct[i].h, distinct[i].k, distinct[i].l, distinct[i].stl).modulus;
  const double plain_us = 1e6 * (thread_seconds() - c0) / static_cast<double>(sampled) + (sum == -1.0f ? 1 : 0);
  const Replay one = replay(calc, requests, 1), two = replay(calc, requests, 2);
  const Replay held_one = replay(calc, requests, 1, true), held_two = replay(calc, requests, 2, true);
  const double n = static_cast<double>(distinct.size());
  std::printf("\nstructure factors in engine order, %s: %zu requests, %zu reflections (%zu orbits), CPU time\n", name,
              requests.size(), distinct.size(), one.orbits);
  std::printf("  plain scalar summation          : %8.3f us per reflection (%zu of them)\n", plain_us, sampled);
  std::printf("  fast, one thread                : %8.3f us per reflection (all requests, repeats included)\n",
              1e6 * one.cpu_s / n);
  std::printf("  fast, two threads               : %8.3f us per reflection (thread-seconds; wall %.3f s against %.3f s)\n",
              1e6 * two.cpu_s / n, two.wall_s, one.wall_s);
  std::printf("  |F| held (as a run), one thread : %8.3f us per reflection (%.3f us per request; tables %.2f MB)\n",
              1e6 * held_one.cpu_s / n, 1e6 * held_one.cpu_s / static_cast<double>(requests.size()),
              static_cast<double>(held_one.table_bytes) / (1 << 20));
  std::printf("  |F| held, two threads           : %8.3f us per reflection (thread-seconds; wall %.3f s against %.3f s)\n",
              1e6 * held_two.cpu_s / n, held_two.wall_s, held_one.wall_s);
  std::printf("  ratio fast (one thread) / plain : %8.4f\n", 1e6 * one.cpu_s / n / plain_us);
  std::fflush(stdout);
}

}  // namespace

void report_structure_factors(const std::string& deck_file, double smax) {
  std::ifstream in(deck_file);
  RunState d;
  textio::StreamSource source(in);
  DeckTrail trail;
  if (!read_deck_items_1_to_10(d, source, trail)) {
    std::printf("\n%s: deck not read\n", deck_file.c_str());
    return;
  }
  const std::string name = deck_file.substr(deck_file.find_last_of('/') + 1);
  compare(name.c_str(), d.symmetry, d.atoms, d.tables, reflections(cell_metric(d.cell), smax));
  compare_engine_order(name.c_str(), d, 20000);
}

void report_p1_structure_factors(int natoms, double smax, const std::string& geometry_deck) {
  RunState d;
  Symmetry& sym = d.symmetry;
  sym.nr = 1;
  sym.ic = 2;
  sym.ns = 1;
  sym.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ScatteringTables& tables = d.tables;
  for (const char* symbol : {"Fe", "O", "C"})
    for (const auto& e : tables::kAtoms)
      if (std::strcmp(e.symbol, symbol) == 0) {
        std::array<float, kFormCoefficients> c{};
        for (int i = 0; i < 9; ++i) c[i] = e.gauss[i];
        for (int i = 0; i < 4; ++i) c[9 + i] = e.high[i];
        c[13] = e.s_lim;
        tables.formfa.push_back(c);
        tables.atn.push_back(symbol4(symbol));
        tables.fjs.push_back(0.1f);
        tables.fj2s.push_back(0.2f);
        tables.nor.push_back(e.z);
        tables.anz.push_back(0);
      }
  AtomSites& atoms = d.atoms;
  std::mt19937 rng(160);
  std::uniform_real_distribution<float> u(0.0f, 1.0f), b(0.001f, 0.004f), x(-0.0005f, 0.0005f);
  for (int a = 0; a < natoms; ++a) {
    atoms.fnr.push_back(static_cast<float>(1 + a % 3));
    atoms.afact.push_back(1.0f);
    atoms.xa.push_back({u(rng), u(rng), u(rng)});
    atoms.bt.push_back({b(rng), b(rng), b(rng), x(rng), x(rng), x(rng)});
  }
  const Cell cell{20.0f, 21.0f, 22.0f, 90.0f, 95.0f, 90.0f};
  char name[64];
  std::snprintf(name, sizeof name, "P1 cell of %d atoms", natoms);
  compare(name, sym, atoms, tables, reflections(cell_metric(cell), smax));
  // The engine's requests: the geometry deck's scan and primary with this crystal, at Cu
  // K-alpha (a shorter wavelength would meet millions of reflections).
  std::ifstream in(geometry_deck);
  RunState g;
  textio::StreamSource source(in);
  DeckTrail trail;
  if (!read_deck_items_1_to_10(g, source, trail)) return;
  g.cell = cell;
  g.symmetry = d.symmetry;
  g.atoms = d.atoms;
  g.tables = d.tables;
  radiation_from_item4(g.beam, std::string("Cu") + std::string(70, ' '));
  compare_engine_order(name, g, 20000);
}

}  // namespace korva::bench
