// Structure factor |F| and phase of a reflection, with dispersion and anisotropic temperature factors.
#pragma once
#include <complex>
#include <memory>
#include <vector>

#include "crystal/atoms.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"

namespace korva {

// Largest index magnitude whose structure factor is computed (the event search's index box
// and its cache keys stay within it); beyond it a reflection counts as absent.
inline constexpr int kMaxReflectionIndex = (1 << 20) - 1;

// The largest |h|, |k|, |l| of the reflections a calculation is about to meet.
struct IndexBounds {
  int h = 0, k = 0, l = 0;
};
// What the fast kernel's phase tables cover when the caller does not say.
inline constexpr IndexBounds kDefaultIndexBounds{24, 24, 24};

struct StructureFactor {
  float modulus = 0;    // |F|, electrons
  float phase = 0;      // radians, 0..2 pi (a modulus of 0.001 or less counts as absent)
  float imaginary = 0;  // Im F
};

// f0(s) + f' of a table with Gaussian and high-angle coefficients c (s in 1/Angstrom); never negative.
double table_factor(const std::array<float, kFormCoefficients>& c, double fprime, double s);
// Phase (radians, 0..2 pi) of Re + i Im as F reports it.
float structure_factor_phase(double re, double im);
// The same from the library's arc tangent at every call: the reference the fast form is held to.
float structure_factor_phase_by_library(double re, double im);

class StructureFactorKernel;

// Computes F(h, k, l) of one crystal; owns its work space, so a call allocates nothing.
// Formerly `fcalc1`. The crystal parts must outlive the calculator; should they change size,
// the work space follows at the next call.
class StructureFactorCalculator {
public:
  StructureFactorCalculator(const Symmetry& symmetry, const AtomSites& atoms,
                            const ScatteringTables& tables);
  // stl = sin(theta)/lambda in 1/Angstrom; beyond the fits (6/Angstrom) F is 0.
  StructureFactor compute(int h, int k, int l, float stl);
  ~StructureFactorCalculator();
  StructureFactorCalculator(StructureFactorCalculator&&) noexcept;

  // The geometric sum G_j of every scattering table j (site multipliers and temperature
  // factors included; doubled cosine sum and no sine part for a centric crystal), so that
  // F(h, k, l) = sum_j (f0_j(stl) + f'_j + i f''_j) G_j for any f', f''. All zero beyond the
  // fits (stl above 6/Angstrom) or the index bound. Uses the fast kernel.
  std::vector<std::complex<double>> table_sums(int h, int k, int l, float stl);
  // F from the fast kernel (symmetry-reduced, vectorised sums): equal to compute() to about
  // 1e-12 relative.
  StructureFactor compute_fast(int h, int k, int l, float stl);
  // The fast kernel of the crystal as it is now (built at the first call, again after refresh()).
  const StructureFactorKernel& kernel();
  // Builds the fast kernel anew from the crystal parts (after they changed).
  void refresh();
  // The same with phase tables for reflections within `bounds` (kept for later refreshes).
  void refresh(IndexBounds bounds);

private:
  void add_operator(int n, int h, int k, int l);
  double table_factor(int jf, double s) const;

  const Symmetry& symmetry_;
  const AtomSites& atoms_;
  const ScatteringTables& tables_;
  std::vector<double> cos_sum_, sin_sum_;  // per atom: sum over operators of T cos / T sin
  std::vector<double> factor_;             // per table: f0(s) + f'
  std::unique_ptr<StructureFactorKernel> kernel_;
  IndexBounds bounds_ = kDefaultIndexBounds;
};

}  // namespace korva
