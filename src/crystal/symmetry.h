// The symmetry operators of the crystal and its lattice type.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace korva {

inline constexpr int kMaxOps = 24;  // stored symmetry operators

struct Symmetry {
  std::int32_t nr = 0;                   // space-group number; above 230: explicit operators
  std::string lattype = std::string(30, ' ');  // symbol; its first letter is the lattice letter
  std::int32_t latmult = 1;              // lattice points per cell
  std::int32_t ic = 0;                   // 1 centrosymmetric (inversion not stored), 2 acentric
  std::int32_t ns = 0;                   // stored operators
  std::array<std::array<std::array<float, 3>, 3>, kMaxOps> symr{};  // symr[n][i][j] = s_ij
  std::array<std::array<float, 3>, kMaxOps> symt{};                 // symt[n][i] = t_i

  char lattice_letter() const { return lattype.empty() ? ' ' : lattype[0]; }
};

}  // namespace korva
