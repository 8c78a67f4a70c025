// The N-beam plane-wave problem of a perfect crystal plate: the fundamental equations with a
// sigma/pi basis per wave, their eigenmodes, the boundary conditions and the exit powers.
#pragma once
#include <array>
#include <complex>
#include <limits>
#include <vector>

#include "engine/dynamical_susceptibility.h"

namespace korva {

inline constexpr double kSemiInfinite = std::numeric_limits<double>::infinity();

// One plane-wave problem. Vectors in Cartesian axes, 1/Angstrom without 2 pi.
struct NBeamProblem {
  double k = 0;                  // vacuum wave number 1/lambda
  Vec3 k0{};                     // incident vacuum wave vector, |k0| = k
  Vec3 normal{};                 // inward unit normal of the entrance surface
  Vec3 sigma_axis{};             // the direction sigma is taken along (normal of the primary's plane)
  std::vector<Vec3> g;           // reciprocal-lattice vectors of the waves; g[0] = 0
  // chi[i * N + j] = chi_{g_i - g_j}; the diagonal holds chi_0.
  std::vector<std::complex<double>> chi;
  double thickness = kSemiInfinite;  // Angstrom
  std::array<std::complex<double>, 2> incident{1.0, 0.0};  // sigma, pi amplitudes of wave 0 (unit power)
};

enum class NBeamFailure {
  none,
  grazing,        // a wave grazes the surface (|gamma| below the limit of the 2N x 2N form)
  mode_count,     // semi-infinite crystal: the inward modes do not match the Laue-type waves
  singular,       // the boundary conditions have no unique solution
  bad_input,      // sizes that do not match, no wave, a wave that is not finite
};

// Exit waves per unit incident power.
struct NBeamSolution {
  NBeamFailure failure = NBeamFailure::none;
  int failed_wave = -1;                           // the wave a failure is about
  std::vector<double> gamma;                      // direction cosines n.(k0 + g)/k per wave
  std::vector<std::array<std::complex<double>, 2>> amplitude;  // exit sigma, pi amplitudes per wave
  std::vector<double> power;                      // exit power per wave (Bragg-type through the entrance
                                                  // surface, Laue-type through the exit surface)
  bool ok() const { return failure == NBeamFailure::none; }
};

// The smallest |gamma| the 2N x 2N form is used for: grazing waves need the 4N x 4N form.
inline constexpr double kGrazingLimit = 0.02;

NBeamSolution solve_nbeam(const NBeamProblem& problem);

// The sigma and pi unit vectors of a wave travelling along `direction` (any length): sigma is
// the part of `sigma_axis` transverse to it, pi = direction x sigma.
std::array<Vec3, 2> polarisation_basis(const Vec3& direction, const Vec3& sigma_axis);

}  // namespace korva
