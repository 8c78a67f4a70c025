// Structure factor |F| and phase of a reflection, with dispersion and anisotropic temperature factors.
#pragma once
#include <vector>

#include "crystal/atoms.h"
#include "crystal/scattering.h"
#include "crystal/symmetry.h"

namespace korva {

// Largest index magnitude whose structure factor is computed (the event search's index box
// and its cache keys stay within it); beyond it a reflection counts as absent.
inline constexpr int kMaxReflectionIndex = (1 << 20) - 1;

struct StructureFactor {
  float modulus = 0;    // |F|, electrons
  float phase = 0;      // radians, 0..2 pi (a modulus of 0.001 or less counts as absent)
  float imaginary = 0;  // Im F
};

// Computes F(h, k, l) of one crystal; owns its work space, so a call allocates nothing.
// Formerly `fcalc1`. The crystal parts must outlive the calculator; should they change size,
// the work space follows at the next call.
class StructureFactorCalculator {
public:
  StructureFactorCalculator(const Symmetry& symmetry, const AtomSites& atoms,
                            const ScatteringTables& tables);
  // stl = sin(theta)/lambda in 1/Angstrom; beyond the fits (6/Angstrom) F is 0.
  StructureFactor compute(int h, int k, int l, float stl);

private:
  void add_operator(int n, int h, int k, int l);
  double table_factor(int jf, double s) const;

  const Symmetry& symmetry_;
  const AtomSites& atoms_;
  const ScatteringTables& tables_;
  std::vector<double> cos_sum_, sin_sum_;  // per atom: sum over operators of T cos / T sin
  std::vector<double> factor_;             // per table: f0(s) + f'
};

}  // namespace korva
