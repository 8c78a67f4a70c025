// Whether a cell has the shape the space group's operators demand (a cubic group needs a = b = c, ...).
#include "crystal/cell_symmetry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// G_ij is the dot product of cell edges i and j, so the matrix is symmetric and holds every length
// and angle of the cell. The rounded degree factor makes cos 90 about -7e-7 instead of 0, far
// below kCellSymmetryTolerance.
Matrix metric_tensor(const Cell& c) {
  const double ca = std::cos(c.alpha * kRadiansPerDegree), cb = std::cos(c.beta * kRadiansPerDegree),
               cg = std::cos(c.gamma * kRadiansPerDegree);
  return {{{double(c.a) * c.a, double(c.a) * c.b * cg, double(c.a) * c.c * cb},
           {double(c.a) * c.b * cg, double(c.b) * c.b, double(c.b) * c.c * ca},
           {double(c.a) * c.c * cb, double(c.b) * c.c * ca, double(c.c) * c.c}}};
}

// Takes the rotation part alone: a translation moves points but changes no length or angle, so it
// has no say in the cell's shape.
Matrix rotation(const Symmetry& s, int n) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = s.symr[n][i][j];
  return r;
}

double determinant(const Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The order of the proper part of a rotation (1, 2, 3, 4 or 6) from its trace; 0 when the
// matrix is no crystallographic rotation.
int proper_order(const Matrix& r) {
  // Multiplying by the determinant's sign strips the inversion from an improper operator. The
  // trace left is 1 + 2 cos(angle), so a quarter turn gives 1 and order 4. A mirror has
  // determinant -1 and trace 1, which becomes -1: it counts as a 2-fold.
  const double sign = determinant(r) < 0 ? -1 : 1;
  const long trace = std::lround(sign * (r[0][0] + r[1][1] + r[2][2]));
  switch (trace) {
    case 3: return 1;
    case -1: return 2;
    case 0: return 3;
    case 1: return 4;
    case 2: return 6;
    default: return 0;
  }
}

// The 3-fold axis along a body diagonal of the cell: the rotation permutes the axes.
bool permutes_axes(const Matrix& r) {
  // The cyclic x,y,z -> z,x,y passes, having only 0 and 1 and an empty diagonal. The 3-fold about
  // c in hexagonal axes, -y,x-y,z, keeps z and fails on r[2][2] = 1.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (r[i][j] != 0 && std::fabs(r[i][j]) != 1) return false;
  return r[0][0] == 0 && r[1][1] == 0 && r[2][2] == 0;
}

struct SystemOf {
  std::string name, condition;
};

SystemOf system_of(const Symmetry& s) {
  int threes = 0, fours = 0, sixes = 0, twos = 0;
  bool diagonal_three = false;
  for (int n = 0; n < s.ns; ++n) {
    const Matrix r = rotation(s, n);
    const int order = proper_order(r);
    threes += order == 3;
    fours += order == 4;
    sixes += order == 6;
    twos += order == 2;
    if (order == 3 && permutes_axes(determinant(r) < 0 ? Matrix{{{-r[0][0], -r[0][1], -r[0][2]},
                                                                 {-r[1][0], -r[1][1], -r[1][2]},
                                                                 {-r[2][0], -r[2][1], -r[2][2]}}}
                                                       : r))
      diagonal_three = true;
  }
  // The order of these tests matters, because higher systems contain the axes of lower ones. A
  // cubic group has 3-folds along four body diagonals, each giving two rotations (120 and 240
  // degrees), hence 8; it may hold 4-folds too, and a hexagonal group also has 3-folds, so both
  // are settled before the later tests.
  if (threes >= 8) return {"cubic", "a = b = c, alpha = beta = gamma = 90"};
  if (sixes > 0) return {"hexagonal", "a = b, alpha = beta = 90, gamma = 120"};
  if (threes > 0)
    return diagonal_three ? SystemOf{"trigonal (rhombohedral axes)", "a = b = c, alpha = beta = gamma"}
                          : SystemOf{"trigonal", "a = b, alpha = beta = 90, gamma = 120"};
  if (fours > 0) return {"tetragonal", "a = b, alpha = beta = gamma = 90"};
  // Mirrors count here, so mm2 reaches three with one axis and two mirrors, while a single axis or
  // mirror falls through to monoclinic.
  if (twos >= 3) return {"orthorhombic", "alpha = beta = gamma = 90"};
  if (twos >= 1) return {"monoclinic", "the two angles at the unique axis 90"};
  return {"triclinic", "none"};
}

}  // namespace

std::string crystal_system(const Symmetry& symmetry) { return system_of(symmetry).name; }

std::optional<CellSymmetryMismatch> cell_symmetry_mismatch(const Cell& cell, const Symmetry& s) {
  const Matrix g = metric_tensor(cell);
  double scale = 0;
  for (const auto& row : g)
    for (double v : row) scale = std::max(scale, std::fabs(v));
  // A cell of zeros leaves nothing to divide by and an infinite entry makes the ratios
  // meaningless; both return none, the same answer as a fitting cell.
  if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
  double worst = 0;
  for (int n = 0; n < s.ns; ++n) {
    const Matrix r = rotation(s, n);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // (R^T G R)_ij, for x' = R x in fractional coordinates.
        double v = 0;
        // For a = c = 10, b = 10.1 and right angles, a 4-fold about c exchanges the entries 100
        // and 102.01, so the deviation is 2.01 / 102.01 = 0.0197, above the tolerance.
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) v += r[k][i] * g[k][l] * r[l][j];
        worst = std::max(worst, std::fabs(v - g[i][j]) / scale);
      }
  }
  // The metric alone decides; the system is worked out only afterwards, to word the result.
  if (!(worst > kCellSymmetryTolerance)) return std::nullopt;
  const SystemOf sys = system_of(s);
  return CellSymmetryMismatch{sys.name, sys.condition, worst};
}

}  // namespace korva
