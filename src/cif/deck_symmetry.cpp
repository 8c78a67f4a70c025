// How a CIF's space group goes into the deck: the table's number, or explicit operators.
#include "cif/deck_symmetry.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "cif/group_ops.h"
#include "crystal/symmetry.h"
#include "crystal/tables/table_sizes.h"

namespace korva::cif {

namespace {

constexpr int kDen = gemmi::Op::DEN;

bool is_inversion(const gemmi::Op::Rot& r) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (r[i][j] != (i == j ? -kDen : 0)) return false;
  return true;
}

// Distance of a centre from the origin for the ordering, in 24ths per axis.
int offset(const gemmi::Op::Tran& p) {
  int sum = 0;
  for (int v : p) sum += std::min(v, kDen - v);
  return sum;
}

// Explicit operators of a group whose centre of symmetry (if any) is at the origin.
DeckSymmetry explicit_symmetry(const gemmi::GroupOps& group, const gemmi::Op::Tran& origin) {
  DeckSymmetry d;
  d.origin = origin;
  d.atom_copies = group.cen_ops;
  std::sort(d.atom_copies.begin(), d.atom_copies.end());
  const bool centric = group.is_centrosymmetric();
  d.ic = centric ? 1 : 2;
  for (const gemmi::Op& op : group.sym_ops) {
    if (centric && op.det_rot() < 0) continue;
    gemmi::Op w = op;
    w.wrap();
    d.ops.push_back(w);
  }
  // The identity first, the rest in a fixed order.
  std::sort(d.ops.begin() + 1, d.ops.end());
  if (static_cast<int>(d.ops.size()) > kMaxOps)
    throw std::invalid_argument("the group needs " + std::to_string(d.ops.size()) +
                                " operators besides its centring and centre of symmetry; the deck holds at most " +
                                std::to_string(kMaxOps));
  return d;
}

// The group with its centrosymmetric operators' translations at the origin: that is when
// x -> -x (translation 0, up to centring) belongs to it.
bool inversion_at_origin(const gemmi::GroupOps& group) {
  for (const gemmi::Op& op : group.sym_ops)
    if (is_inversion(op.rot))
      for (const gemmi::Op::Tran& c : group.cen_ops) {
        const gemmi::Op w = op.add_centering(c);
        if (w.tran == gemmi::Op::Tran{0, 0, 0}) return true;
      }
  return false;
}

}  // namespace

TableGroups::TableGroups() {
  for (int nr = 1; nr <= tables::kSpaceGroupCount; ++nr) sets_.push_back(operator_set(table_group(nr)));
}

int TableGroups::find(const gemmi::GroupOps& group) const {
  const std::vector<gemmi::Op> set = operator_set(group);
  for (std::size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].size() == set.size() && sets_[i] == set) return static_cast<int>(i) + 1;
  return 0;
}

std::vector<gemmi::Op::Tran> inversion_centres(const gemmi::GroupOps& group) {
  std::vector<gemmi::Op::Tran> centres;
  for (const gemmi::Op& op : operator_set(group)) {
    if (!is_inversion(op.rot)) continue;
    // Fixed points of x -> -x + t: x = (t + n) / 2 for whole n.
    for (int n = 0; n < 8; ++n) {
      gemmi::Op::Tran p{};
      bool whole = true;
      for (int i = 0; i < 3; ++i) {
        const int twice = op.tran[i] + ((n >> i) & 1) * kDen;
        if (twice % 2 != 0) whole = false;
        p[i] = (twice / 2) % kDen;
      }
      if (whole) centres.push_back(p);
    }
  }
  std::sort(centres.begin(), centres.end(), [](const auto& a, const auto& b) {
    return offset(a) != offset(b) ? offset(a) < offset(b) : a < b;
  });
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
  return centres;
}

DeckSymmetry choose_deck_symmetry(const gemmi::GroupOps& group, const TableGroups& tables) {
  std::vector<gemmi::Op::Tran> origins{{0, 0, 0}};
  for (const gemmi::Op::Tran& p : inversion_centres(group))
    if (p != gemmi::Op::Tran{0, 0, 0}) origins.push_back(p);
  for (const gemmi::Op::Tran& o : origins) {
    const gemmi::GroupOps moved = o == origins.front() ? group : shifted_group(group, o);
    if (const int nr = tables.find(moved)) {
      DeckSymmetry d;
      d.nr = nr;
      d.origin = o;
      return d;
    }
  }
  if (!group.is_centrosymmetric() || inversion_at_origin(group)) return explicit_symmetry(group, {0, 0, 0});
  if (origins.size() > 1) return explicit_symmetry(shifted_group(group, origins[1]), origins[1]);
  // A centre that cannot be written in 24ths of the cell: every operator is listed.
  DeckSymmetry d = explicit_symmetry(group, {0, 0, 0});
  d.ic = 2;
  d.ops.clear();
  for (gemmi::Op op : group.sym_ops) d.ops.push_back(op.wrap());
  std::sort(d.ops.begin() + 1, d.ops.end());
  if (static_cast<int>(d.ops.size()) > kMaxOps)
    throw std::invalid_argument("the group needs " + std::to_string(d.ops.size()) +
                                " operators besides its centring; the deck holds at most " +
                                std::to_string(kMaxOps));
  return d;
}

}  // namespace korva::cif
