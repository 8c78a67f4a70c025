// Cell metric, reciprocal lengths, centring expansion of the atom list and the lattice block.
#include "crystal/lattice.h"

#include <array>
#include <cmath>
#include <vector>

#include "textio/write.h"

namespace korva {

namespace {

constexpr double kDegToRad = 0.0174533;
constexpr double kRadToDeg = 57.29578;

// Lattice constants, volume and reciprocal constants.
static const textio::Layout kLatticeBlock(
    R"(/, /, " Lattice constants input by the user:", /, 3F10.4, 2X, 3F10.2, /, )"
    R"(" Volume:", F12.4, /, /, " Reciprocal lattice constants:", /, 3F10.4, 2X, 3F10.2, /, )"
    R"(" Reciprocal volume:", F12.6)");

using Shift = std::array<float, 3>;

// Centring translations of a lattice letter, in the order the copies are appended.
std::vector<Shift> centring_shifts(char letter) {
  switch (letter) {
    case 'I': return {{0.5f, 0.5f, 0.5f}};
    case 'A': return {{0.0f, 0.5f, 0.5f}};
    case 'B': return {{0.5f, 0.0f, 0.5f}};
    case 'C': return {{0.5f, 0.5f, 0.0f}};
    case 'F': return {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}};
    default: return {};
  }
}

// Makes room for n atoms in every per-atom array, keeping the atoms already there.
void reserve_atoms(intensity_data& d, std::size_t n) {
  if (d.fnr.size() < n) d.fnr.resize(n);
  if (d.afact.size() < n) d.afact.resize(n);
  if (d.xa.size() < n) d.xa.resize(n);
  if (d.bt.size() < n) d.bt.resize(n);
}

}  // namespace

void cell_metric(intensity_data& d) {
  const double ca = std::cos(d.alpha * kDegToRad), sa = std::sin(d.alpha * kDegToRad);
  const double cb = std::cos(d.beta * kDegToRad), sb = std::sin(d.beta * kDegToRad);
  const double cg = std::cos(d.gamma * kDegToRad), sg = std::sin(d.gamma * kDegToRad);
  const double v = double(d.a) * d.b * d.c *
                   std::sqrt(1 + 2 * ca * cb * cg - ca * ca - cb * cb - cg * cg);  // Angstrom^3
  d.vol = static_cast<float>(v);
  d.rvol = static_cast<float>(1 / v);
  d.astar = static_cast<float>(d.b * d.c * sa / v);  // 1/Angstrom
  d.bstar = static_cast<float>(d.a * d.c * sb / v);
  d.cstar = static_cast<float>(d.a * d.b * sg / v);
  d.cosalstar = static_cast<float>((cb * cg - ca) / (sb * sg));
  d.cosbestar = static_cast<float>((ca * cg - cb) / (sa * sg));
  d.cosgastar = static_cast<float>((ca * cb - cg) / (sa * sb));
  d.alstar = static_cast<float>(std::acos(d.cosalstar) * kRadToDeg);  // degrees
  d.bestar = static_cast<float>(std::acos(d.cosbestar) * kRadToDeg);
  d.gastar = static_cast<float>(std::acos(d.cosgastar) * kRadToDeg);
}

double reciprocal_length_sq(const intensity_data& d, int h, int k, int l) {
  const double as = d.astar, bs = d.bstar, cs = d.cstar;
  const double x = h, y = k, z = l;  // indices may be large: no integer products
  return x * x * as * as + y * y * bs * bs + z * z * cs * cs +
         2.0 * x * y * as * bs * d.cosgastar + 2.0 * x * z * as * cs * d.cosbestar +
         2.0 * y * z * bs * cs * d.cosalstar;
}

void primary_metric(intensity_data& d) {
  const double dstar = std::sqrt(reciprocal_length_sq(d, d.h, d.k, d.l));  // 1/Angstrom
  d.stlprim = static_cast<float>(dstar / 2);
  d.dprim = static_cast<float>(1 / dstar);  // Angstrom
}

void bravai(intensity_data& d, const std::string& lattype) {
  const std::vector<Shift> shifts = centring_shifts(lattype.empty() ? ' ' : lattype[0]);
  const std::size_t c = d.na > 0 ? static_cast<std::size_t>(d.na) : 0;
  reserve_atoms(d, c * (shifts.size() + 1));
  for (std::size_t copy = 0; copy < shifts.size(); ++copy) {
    const std::size_t base = c * (copy + 1);
    for (std::size_t i = 0; i < c; ++i) {
      d.fnr[base + i] = d.fnr[i];
      d.afact[base + i] = d.afact[i];
      d.bt[base + i] = d.bt[i];
      for (int j = 0; j < 3; ++j) d.xa[base + i][j] = d.xa[i][j] + shifts[copy][j];
    }
  }
  d.na = static_cast<std::int32_t>(c * (shifts.size() + 1));
}

void write_lattice_block(const intensity_data& d, textio::OutputUnit& out) {
  textio::write(out, kLatticeBlock,
                {d.a, d.b, d.c, d.alpha, d.beta, d.gamma, d.vol, d.astar, d.bstar, d.cstar,
                 d.alstar, d.bestar, d.gastar, d.rvol});
}

}  // namespace korva
