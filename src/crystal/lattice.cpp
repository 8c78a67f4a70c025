// Cell metric, reciprocal lengths and the centring expansion of the atom list.
#include "crystal/lattice.h"

#include <cmath>
#include <vector>

#include "crystal/angles.h"

namespace korva {

namespace {

using Shift = std::array<float, 3>;

// Centring translations of a lattice letter, in the order the copies are appended.
std::vector<Shift> centring_shifts(char letter) {
  // Shifts are fractions of the cell edges. The untranslated position is not listed, so F with its
  // three shifts gives four positions per atom.
  switch (letter) {
    case 'I': return {{0.5f, 0.5f, 0.5f}};
    case 'A': return {{0.0f, 0.5f, 0.5f}};
    case 'B': return {{0.5f, 0.0f, 0.5f}};
    case 'C': return {{0.5f, 0.5f, 0.0f}};
    case 'F': return {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}};
    // P, a lower-case letter or an unknown one ends here, and the atom list then keeps its length.
    default: return {};
  }
}

}  // namespace

// The rounded degree factor is used throughout, so the cosine of 90 degrees comes out near -7e-7
// rather than 0.
CellMetric cell_metric(const Cell& cell) {
  const double ca = std::cos(cell.alpha * kRadiansPerDegree), sa = std::sin(cell.alpha * kRadiansPerDegree);
  const double cb = std::cos(cell.beta * kRadiansPerDegree), sb = std::sin(cell.beta * kRadiansPerDegree);
  const double cg = std::cos(cell.gamma * kRadiansPerDegree), sg = std::sin(cell.gamma * kRadiansPerDegree);
  // The root is the volume of a cell with unit edges, 1 for right angles. The angles must be able
  // to close a cell: otherwise the radicand is zero or negative and the divisions by v give
  // infinities or NaN.
  const double v = double(cell.a) * cell.b * cell.c *
                   std::sqrt(1 + 2 * ca * cb * cg - ca * ca - cb * cb - cg * cg);  // Angstrom^3
  CellMetric m;
  m.vol = static_cast<float>(v);
  m.rvol = static_cast<float>(1 / v);
  // Area of the face opposite the edge over the volume: edges 5, 4, 2 at right angles give 8 / 40
  // = 0.2, which is 1/a.
  m.astar = static_cast<float>(cell.b * cell.c * sa / v);  // 1/Angstrom
  m.bstar = static_cast<float>(cell.a * cell.c * sb / v);
  m.cstar = static_cast<float>(cell.a * cell.b * sg / v);
  m.cosalstar = static_cast<float>((cb * cg - ca) / (sb * sg));
  m.cosbestar = static_cast<float>((ca * cg - cb) / (sa * sg));
  // With alpha = beta = 90 and gamma = 120 this is (0 + 0.5) / 1 = 0.5, so gastar becomes 60
  // degrees.
  m.cosgastar = static_cast<float>((ca * cb - cg) / (sa * sb));
  m.alstar = static_cast<float>(std::acos(m.cosalstar) * kDegreesPerRadian);
  m.bestar = static_cast<float>(std::acos(m.cosbestar) * kDegreesPerRadian);
  m.gastar = static_cast<float>(std::acos(m.cosgastar) * kDegreesPerRadian);
  return m;
}

double reciprocal_length_sq(const CellMetric& m, int h, int k, int l) {
  // Widened before multiplying, so the squares and cross terms are formed in double although the
  // metric is stored as float.
  const double as = m.astar, bs = m.bstar, cs = m.cstar;
  const double x = h, y = k, z = l;  // indices may be large: no integer products
  return x * x * as * as + y * y * bs * bs + z * z * cs * cs +
         2.0 * x * y * as * bs * m.cosgastar + 2.0 * x * z * as * cs * m.cosbestar +
         2.0 * y * z * bs * cs * m.cosalstar;
}

void expand_centring(AtomSites& atoms, char lattice_letter) {
  const std::vector<Shift> shifts = centring_shifts(lattice_letter);
  // Taken before the arrays grow: the copies are made from these first c atoms only. A second call
  // would count the earlier copies as originals and expand them again.
  const std::size_t c = atoms.fnr.size();
  const std::size_t n = c * (shifts.size() + 1);
  atoms.fnr.resize(n);
  atoms.afact.resize(n);
  atoms.xa.resize(n);
  atoms.bt.resize(n);
  for (std::size_t copy = 0; copy < shifts.size(); ++copy) {
    // Each shift fills one block of c entries behind the originals; with c = 2 and letter F the
    // blocks start at 2, 4 and 6.
    const std::size_t base = c * (copy + 1);
    for (std::size_t i = 0; i < c; ++i) {
      atoms.fnr[base + i] = atoms.fnr[i];
      atoms.afact[base + i] = atoms.afact[i];
      atoms.bt[base + i] = atoms.bt[i];
      // Coordinates are not brought back into 0..1: 0.75 shifted by 0.5 is stored as 1.25.
      for (int j = 0; j < 3; ++j) atoms.xa[base + i][j] = atoms.xa[i][j] + shifts[copy][j];
    }
  }
}

}  // namespace korva
