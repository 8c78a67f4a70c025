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

// Which form of the eigenproblem a solution uses: the 2N x 2N form where no wave grazes and the
// 4N x 4N form where one does (automatic), or the 4N x 4N form always.
enum class NBeamForm { automatic, four_n };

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
  NBeamForm form = NBeamForm::automatic;
};

enum class NBeamFailure {
  none,
  grazing,        // not used by solve_nbeam (grazing waves go to the 4N x 4N form); kept for callers' texts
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
                                                  // surface, Laue-type through the exit surface; in the
                                                  // 4N x 4N form reflected plus transmitted)
  // 4N x 4N form only: the power of each wave leaving through the entrance surface (for wave 0
  // its specular reflection) and through the exit surface.
  std::vector<double> reflected, transmitted;
  bool four_n = false;                            // solved in the 4N x 4N form
  bool ok() const { return failure == NBeamFailure::none; }
};

// The smallest |gamma| the 2N x 2N form is used for: grazing waves need the 4N x 4N form.
inline constexpr double kGrazingLimit = 0.02;

// Sizes that match, at least one wave, every value finite, thickness >= 0.
bool nbeam_input_valid(const NBeamProblem& problem);

// True when some wave's |gamma| is below kGrazingLimit.
bool any_wave_grazes(const NBeamProblem& problem);

// The 2N x 2N form unless a wave grazes or the problem asks for the 4N x 4N form.
NBeamSolution solve_nbeam(const NBeamProblem& problem);

// The 4N x 4N form: both roots of the quadratic in the normal component of every wave, the
// specular vacuum waves of every wave at the entrance surface (and at the exit surface of a
// finite plate) in the boundary conditions. The incident wave must enter (gamma_0 > 0).
NBeamSolution solve_nbeam_4n(const NBeamProblem& problem);

// The sigma and pi unit vectors of a wave travelling along `direction` (any length): sigma is
// the part of `sigma_axis` transverse to it, pi = direction x sigma.
std::array<Vec3, 2> polarisation_basis(const Vec3& direction, const Vec3& sigma_axis);

}  // namespace korva
