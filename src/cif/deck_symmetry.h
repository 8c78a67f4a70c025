// How a CIF's space group goes into the deck: the table's number, or explicit operators.
#pragma once
#include <array>
#include <vector>

#include <gemmi/symmetry.hpp>

namespace korva::cif {

// The operator sets of the 230 entries of the built-in table, as the program expands them.
class TableGroups {
public:
  TableGroups();
  // The entry whose group equals `group`, or 0.
  int find(const gemmi::GroupOps& group) const;

private:
  std::vector<std::vector<gemmi::Op>> sets_;  // [nr - 1]
};

struct DeckSymmetry {
  int nr = 0;                               // table entry; 0: explicit operators
  int ic = 2;                               // explicit form: 1 centrosymmetric, 2 acentric
  std::vector<gemmi::Op> ops;               // explicit form: the stored operators
  std::vector<gemmi::Op::Tran> atom_copies{{0, 0, 0}};  // explicit form: centring copies of
                                                        // every atom (24ths)
  gemmi::Op::Tran origin{0, 0, 0};          // the deck's origin in the CIF's coordinates (24ths)

  bool origin_moved() const { return origin != gemmi::Op::Tran{0, 0, 0}; }
};

// The deck's description of the group: the table's number when the group, with the origin
// as it is or moved to a centre of symmetry, equals a table entry's; otherwise explicit
// operators (the centring as copies of the atoms; for a centrosymmetric group the origin
// at a centre of symmetry and only the operators of determinant +1). Throws
// std::invalid_argument when more than 24 operators would be needed.
DeckSymmetry choose_deck_symmetry(const gemmi::GroupOps& group, const TableGroups& tables);

// The centres of symmetry of the group (24ths, in [0, 24)), nearest to the origin first.
std::vector<gemmi::Op::Tran> inversion_centres(const gemmi::GroupOps& group);

}  // namespace korva::cif
