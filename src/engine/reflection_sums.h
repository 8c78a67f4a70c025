// Structure factors over many energies: per scattering table a geometric sum of each reflection,
// computed once, times f0 + f'(E) + i f''(E) at every energy.
#pragma once
#include <complex>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "crystal/symmetry.h"

namespace korva {

// The reflections of a map with their energy-independent parts, each reflection once: per
// table t the geometric sum G_t of the structure-factor code (site multipliers, temperature
// factors; a centrosymmetric group doubles the real part), so that
// F = sum over t of (f0_t + f'_t + i f''_t) x G_t.
class ReflectionSums {
public:
  // `bounds`: the largest |h|, |k|, |l| of the reflections to come (for the kernel's phase tables).
  ReflectionSums(const Symmetry& symmetry, const AtomSites& atoms, const ScatteringTables& tables,
                 IndexBounds bounds = kDefaultIndexBounds);
  // Index of reflection (h, k, l) with sin(theta)/lambda stl (1/Angstrom), added when new.
  int add(int h, int k, int l, float stl);
  // |F|, phase and Im F of reflection i with f' and f'' of every table.
  StructureFactor at(int i, std::span<const float> fp, std::span<const float> fpp) const;
  std::size_t size() const { return stl_.size(); }

private:
  const ScatteringTables& tables_;
  StructureFactorCalculator calculator_;
  int nt_ = 0;
  std::unordered_map<std::uint64_t, int> index_;
  std::vector<float> stl_;
  std::vector<std::uint8_t> absent_;        // beyond the fits or the index range: F = 0
  std::vector<std::complex<double>> sums_;  // nt_ per reflection
  std::vector<double> f0_;                  // nt_ per reflection: f0(stl) without f'
};

}  // namespace korva
