// Test support for the converter: decks made from CIFs, read back by the program's own deck
// reader, and the atom positions the program generates from them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../run/run_fixture.h"
#include "cif/cif_crystal.h"
#include "cif/deck_symmetry.h"
#include "run/deck.h"
#include "run/run_state.h"
#include "run/korva.h"

namespace korva::cif::testing {

namespace fs = std::filesystem;
using Position = std::array<long, 3>;  // fractions in units of 1/kGrid, in [0, kGrid)

inline constexpr long kGrid = 100000;

// One table entry shared by the tests of a program (building it takes a moment).
inline const TableGroups& table_groups() {
  static const TableGroups tables;
  return tables;
}

inline Position grid_position(double x, double y, double z) {
  Position p{};
  const double v[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    long g = std::lround((v[i] - std::floor(v[i])) * kGrid);
    p[i] = g % kGrid;
  }
  return p;
}

// The deck read by the program's reader (items 1 to 10, centring copies made); null after
// a test failure with the report when the reader stops.
inline std::unique_ptr<RunState> read_deck(const std::string& text, const fs::path& dir) {
  auto d = std::make_unique<RunState>();
  (void)dir;
  DeckTrail out;
  korva::testing::DeckSource source(text);
  const bool ok = read_deck_items_1_to_10(*d, source, out);
  if (!ok) {
    ADD_FAILURE() << out.text() << "\n--- deck:\n" << text;
    return nullptr;
  }
  return d;
}

// Every position the program's structure factor sums over for the atoms [first, first +
// count) of the expanded list and their centring copies: each stored operator, and its
// partner through the origin when the group is centrosymmetric.
inline std::vector<Position> program_positions(const RunState& d, const std::vector<int>& atoms) {
  std::vector<Position> out;
  const Symmetry& s = d.symmetry;
  for (int j : atoms) {
    const auto& x = d.atoms.xa[j];
    for (int n = 0; n < s.ns; ++n) {
      double y[3];
      for (int i = 0; i < 3; ++i)
        y[i] = s.symt[n][i] + s.symr[n][i][0] * double(x[0]) + s.symr[n][i][1] * double(x[1]) +
               s.symr[n][i][2] * double(x[2]);
      out.push_back(grid_position(y[0], y[1], y[2]));
      if (s.ic == 1) out.push_back(grid_position(-y[0], -y[1], -y[2]));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The atoms of the expanded list that stand for CIF site `site` (the site, its explicit
// copies and the program's centring copies), given the deck's atoms per site.
inline std::vector<int> atoms_of_site(const RunState& d, int site, int deck_atoms_per_site, int deck_atoms) {
  std::vector<int> out;
  const int copies = d.atoms.count() / deck_atoms;  // the program's centring copies
  for (int c = 0; c < copies; ++c)
    for (int k = 0; k < deck_atoms_per_site; ++k) out.push_back(c * deck_atoms + site * deck_atoms_per_site + k);
  return out;
}

// The images of x under every operator of the group, less `origin` (24ths): the positions
// in the deck's origin.
inline std::vector<Position> cif_positions(const gemmi::GroupOps& group, const std::array<double, 3>& x,
                                           const gemmi::Op::Tran& origin) {
  std::vector<Position> out;
  for (const gemmi::Op& op : group) {
    const auto y = op.apply_to_xyz(x);
    out.push_back(grid_position(y[0] - origin[0] / 24.0, y[1] - origin[1] / 24.0, y[2] - origin[2] / 24.0));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace korva::cif::testing
