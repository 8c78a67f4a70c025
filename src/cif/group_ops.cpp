// Symmetry operators as sets: the group a CIF describes and the group the program expands.
#include "cif/group_ops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "crystal/atoms.h"
#include "crystal/lattice.h"
#include "crystal/spacegroup.h"

namespace korva::cif {

namespace {

// Converts between the program's symmetry state and gemmi's operators, and reduces both to one
// comparable form: a sorted list without repetitions, translations in whole 24ths within one cell.
// program_operators expands a symmetry state the way it acts on atoms, group_from_ops checks such
// a list and splits off the centring, and operator_set multiplies it out again. Integer arithmetic
// makes equality exact, so groups can be compared without a tolerance.
constexpr int kDen = gemmi::Op::DEN;

// Rounding absorbs inexact decimals: 0.3333 * 24 = 7.9992 becomes 8, where truncation would give
// 7.
int to_24ths(double v) { return static_cast<int>(std::lround(v * kDen)); }

// The remainder keeps the sign of t in C++: -6 stays -6 and needs the added 24 to become 18.
int wrap24(int t) {
  t %= kDen;
  return t < 0 ? t + kDen : t;
}

gemmi::Op wrapped(gemmi::Op op) {
  for (int& t : op.tran) t = wrap24(t);
  return op;
}

// R a for a translation a in 24ths (the rotation's elements are multiples of 24).
gemmi::Op::Tran rotate(const gemmi::Op::Rot& r, const gemmi::Op::Tran& a) {
  gemmi::Op::Tran out{};
  for (int i = 0; i < 3; ++i)
    out[i] = (r[i][0] * a[0] + r[i][1] * a[1] + r[i][2] * a[2]) / kDen;
  return out;
}

std::vector<gemmi::Op> sorted_unique(std::vector<gemmi::Op> ops) {
  // Wrapping comes first: translations a whole cell apart must be equal before sorting, since
  // unique drops only neighbours.
  for (gemmi::Op& op : ops) op = wrapped(op);
  std::sort(ops.begin(), ops.end());
  ops.erase(std::unique(ops.begin(), ops.end()), ops.end());
  return ops;
}

// Every operator of the program's list, repetitions kept.
std::vector<gemmi::Op> program_operators(const Symmetry& symmetry,
                                         const std::vector<gemmi::Op::Tran>& atom_copies) {
  std::vector<gemmi::Op> stored;
  for (int n = 0; n < symmetry.ns; ++n) {
    const gemmi::Op op = op_of(symmetry, n);
    stored.push_back(op);
    // The partner through the origin is -(Rx + t) = -Rx - t, so the translation changes sign along
    // with the rotation.
    if (symmetry.ic == 1) stored.push_back(gemmi::Op{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}});
  }
  std::vector<gemmi::Op::Tran> shifts;
  for (const gemmi::Op::Tran& c : centring_of_letter(symmetry.lattice_letter()))
    for (const gemmi::Op::Tran& a : atom_copies) shifts.push_back({c[0] + a[0], c[1] + a[1], c[2] + a[2]});
  std::vector<gemmi::Op> all;
  for (const gemmi::Op& op : stored)
    for (const gemmi::Op::Tran& s : shifts) {  // the operator acting on the shifted atom
      // R(x + s) + t = Rx + (Rs + t), so the shift is rotated before it is added to the
      // translation.
      const gemmi::Op::Tran rs = rotate(op.rot, s);
      all.push_back(wrapped(gemmi::Op{op.rot, {op.tran[0] + rs[0], op.tran[1] + rs[1], op.tran[2] + rs[2]}}));
    }
  return all;
}

}  // namespace

gemmi::GroupOps group_from_ops(const std::vector<gemmi::Op>& ops) {
  // The sorted order serves the binary searches below. Closure needs no separate test for
  // inverses: a finite closed set of invertible operators contains them.
  const std::vector<gemmi::Op> set = sorted_unique(ops);
  const gemmi::Op identity = gemmi::Op::identity();
  if (!std::binary_search(set.begin(), set.end(), identity))
    throw std::invalid_argument("the operators lack the identity x,y,z");
  for (const gemmi::Op& a : set)
    for (const gemmi::Op& b : set)
      if (!std::binary_search(set.begin(), set.end(), a * b))
        throw std::invalid_argument("the operators do not form a group (" + a.triplet() + " times " +
                                    b.triplet() + " is missing)");
  gemmi::GroupOps g;
  for (const gemmi::Op& op : set)
    if (op.rot == identity.rot) g.cen_ops.push_back(op.tran);
  // The identity goes in first because choose_deck_symmetry and explicit_symmetry sort from the
  // second operator on. Each further rotation is represented by its first operator in sorted
  // order.
  g.sym_ops.push_back(identity);
  for (const gemmi::Op& op : set)
    if (!g.find_by_rotation(op.rot)) g.sym_ops.push_back(op);
  // Every rotation must occur with every centring translation: 4 rotations and 2 translations need
  // exactly 8 operators.
  if (g.sym_ops.size() * g.cen_ops.size() != set.size())
    throw std::invalid_argument("the operators do not form a space group");
  return g;
}

std::vector<gemmi::Op> operator_set(const gemmi::GroupOps& group) {
  std::vector<gemmi::Op> ops;
  for (const gemmi::Op& s : group.sym_ops)
    for (const gemmi::Op::Tran& c : group.cen_ops) ops.push_back(s.translated(c));
  return sorted_unique(ops);
}

bool same_group(const gemmi::GroupOps& a, const gemmi::GroupOps& b) {
  // Compares the expanded sets, as one group can be stored with different representatives of the
  // same rotation.
  return operator_set(a) == operator_set(b);
}

gemmi::Op op_of(const Symmetry& symmetry, int n) {
  gemmi::Op op;
  for (int i = 0; i < 3; ++i) {
    op.tran[i] = wrap24(to_24ths(symmetry.symt[n][i]));
    for (int j = 0; j < 3; ++j) op.rot[i][j] = to_24ths(symmetry.symr[n][i][j]);
  }
  return op;
}

// Takes the shifts from the program's own expansion of a single atom, so both agree. The resulting
// positions serve directly as shifts, which holds for an atom starting at 0,0,0.
std::vector<gemmi::Op::Tran> centring_of_letter(char lattice_letter) {
  AtomSites one;
  one.resize_for(1);
  expand_centring(one, lattice_letter);
  std::vector<gemmi::Op::Tran> shifts;
  for (const auto& x : one.xa) shifts.push_back({to_24ths(x[0]), to_24ths(x[1]), to_24ths(x[2])});
  return shifts;
}

gemmi::GroupOps program_group(const Symmetry& symmetry,
                              const std::vector<gemmi::Op::Tran>& atom_copies) {
  return group_from_ops(program_operators(symmetry, atom_copies));
}

std::size_t program_operator_count(const Symmetry& symmetry,
                                   const std::vector<gemmi::Op::Tran>& atom_copies) {
  return program_operators(symmetry, atom_copies).size();
}

gemmi::GroupOps table_group(int nr) { return program_group(select_space_group(nr)); }

gemmi::GroupOps shifted_group(const gemmi::GroupOps& group, const gemmi::Op::Tran& origin) {
  std::vector<gemmi::Op> ops;
  // Substituting x = x' + p gives x' -> Rx' + (t + Rp - p). An inversion with t = 12 seen from p =
  // 6 gets 12 - 6 - 6 = 0: its centre is now the origin.
  for (const gemmi::Op& op : operator_set(group)) {
    const gemmi::Op::Tran rp = rotate(op.rot, origin);
    ops.push_back(gemmi::Op{op.rot, {op.tran[0] + rp[0] - origin[0], op.tran[1] + rp[1] - origin[1],
                                     op.tran[2] + rp[2] - origin[2]}});
  }
  return group_from_ops(ops);
}

}  // namespace korva::cif
