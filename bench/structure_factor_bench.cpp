// Structure-factor benchmark: the fast path against the plain scalar summation over the same
// reflections, in the same run.
#include "structure_factor_bench.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "crystal/structure_factor_kernel.h"
#include "crystal/tables/atom_table.h"
#include "engine/event_search.h"
#include "run/deck.h"
#include "run/intensity_data.h"
#include "textio/units.h"

namespace korva::bench {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Hkl {
  int h, k, l;
  float stl;
};

std::vector<Hkl> reflections(const CellMetric& m, double smax) {
  std::vector<Hkl> out;
  const int hm = static_cast<int>(2 * smax / m.astar) + 1, km = static_cast<int>(2 * smax / m.bstar) + 1,
            lm = static_cast<int>(2 * smax / m.cstar) + 1;
  for (int h = -hm; h <= hm; ++h)
    for (int k = -km; k <= km; ++k)
      for (int l = -lm; l <= lm; ++l) {
        const double stl = std::sqrt(reciprocal_length_sq(m, h, k, l)) / 2;
        if ((h || k || l) && stl <= smax) out.push_back({h, k, l, static_cast<float>(stl)});
      }
  return out;
}

void compare(const char* name, const Symmetry& sym, const AtomSites& atoms, const ScatteringTables& tables,
             const std::vector<Hkl>& refl) {
  StructureFactorCalculator calc(sym, atoms, tables);
  std::vector<StructureFactor> plain(refl.size()), fast(refl.size());
  auto t0 = Clock::now();
  for (std::size_t i = 0; i < refl.size(); ++i) plain[i] = calc.compute(refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
  const double plain_s = since(t0);
  calc.refresh();
  StructureFactorCache cache;
  t0 = Clock::now();
  for (std::size_t i = 0; i < refl.size(); ++i) fast[i] = cache.get(calc, refl[i].h, refl[i].k, refl[i].l, refl[i].stl);
  const double fast_s = since(t0);
  double worst = 0, fmax = 0;
  for (const auto& F : plain) fmax = std::max(fmax, static_cast<double>(F.modulus));
  std::size_t same = 0;
  for (std::size_t i = 0; i < refl.size(); ++i) {
    const auto a = std::polar<double>(plain[i].modulus, plain[i].phase), b = std::polar<double>(fast[i].modulus, fast[i].phase);
    if (plain[i].modulus > 1e-4 * fmax) worst = std::max(worst, std::abs(a - b) / plain[i].modulus);
    if (std::memcmp(&plain[i], &fast[i], sizeof(StructureFactor)) == 0) ++same;
  }
  const double n = static_cast<double>(refl.size());
  std::printf("\nstructure factors, %s: %zu reflections (%zu orbits, %d atoms, %d operators)\n", name, refl.size(),
              cache.representatives(), atoms.count(), sym.ns * (sym.ic == 1 ? 2 : 1));
  std::printf("  plain scalar summation          : %8.3f us per reflection\n", 1e6 * plain_s / n);
  std::printf("  fast (orbits, vectorised, cache): %8.3f us per reflection (amortised)\n", 1e6 * fast_s / n);
  std::printf("  ratio fast / plain              : %8.4f\n", fast_s / plain_s);
  std::printf("  largest relative difference     : %8.2e (|F| above 1e-4 of the largest); %.4f of the values bit-equal\n",
              worst, static_cast<double>(same) / n);
  std::fflush(stdout);
}

}  // namespace

void report_structure_factors(const std::string& deck_file, double smax) {
  std::ifstream in(deck_file);
  intensity_data d;
  textio::StreamSource source(in);
  DeckTrail trail;
  if (!read_deck_items_1_to_10(d, source, trail)) {
    std::printf("\n%s: deck not read\n", deck_file.c_str());
    return;
  }
  const std::string name = deck_file.substr(deck_file.find_last_of('/') + 1);
  compare(name.c_str(), d.symmetry, d.atoms, d.tables, reflections(cell_metric(d.cell), smax));
}

void report_p1_structure_factors(int natoms, double smax) {
  Symmetry sym;
  sym.nr = 1;
  sym.ic = 2;
  sym.ns = 1;
  sym.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  ScatteringTables tables;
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
  AtomSites atoms;
  std::mt19937 rng(160);
  std::uniform_real_distribution<float> u(0.0f, 1.0f), b(0.001f, 0.004f), x(-0.0005f, 0.0005f);
  for (int a = 0; a < natoms; ++a) {
    atoms.fnr.push_back(static_cast<float>(1 + a % 3));
    atoms.afact.push_back(1.0f);
    atoms.xa.push_back({u(rng), u(rng), u(rng)});
    atoms.bt.push_back({b(rng), b(rng), b(rng), x(rng), x(rng), x(rng)});
  }
  const CellMetric m = cell_metric(Cell{20.0f, 21.0f, 22.0f, 90.0f, 95.0f, 90.0f});
  char name[64];
  std::snprintf(name, sizeof name, "P1 cell of %d atoms", natoms);
  compare(name, sym, atoms, tables, reflections(m, smax));
}

}  // namespace korva::bench
