// Symmetry operators as sets: the group a CIF describes and the group the program expands.
#pragma once
#include <array>
#include <string>
#include <vector>

#include <gemmi/symmetry.hpp>

#include "crystal/symmetry.h"

namespace korva::cif {

// The group of a list of operators (each given once or more, translations in any cell),
// centring split off; throws std::invalid_argument when the list is not a closed group
// with the identity.
gemmi::GroupOps group_from_ops(const std::vector<gemmi::Op>& ops);

// All operators of the group, translations in [0, 1), sorted: the set to compare.
std::vector<gemmi::Op> operator_set(const gemmi::GroupOps& group);

bool same_group(const gemmi::GroupOps& a, const gemmi::GroupOps& b);

// The program's operator of slot n of a symmetry state, translations in 24ths.
gemmi::Op op_of(const Symmetry& symmetry, int n);

// The centring translations the program applies to the atoms for a lattice letter
// (the origin included), in 24ths.
std::vector<gemmi::Op::Tran> centring_of_letter(char lattice_letter);

// The whole group the program works with for a symmetry state whose atoms are also
// copied by `atom_copies` (translations in 24ths, the origin included): the stored
// operators, their partners through the origin when ic = 1, the lattice letter's
// centring and the copies.
gemmi::GroupOps program_group(const Symmetry& symmetry,
                              const std::vector<gemmi::Op::Tran>& atom_copies = {{0, 0, 0}});

// How many operators that expansion yields, repetitions counted: the group's order when
// every operator comes out once.
std::size_t program_operator_count(const Symmetry& symmetry,
                                   const std::vector<gemmi::Op::Tran>& atom_copies = {{0, 0, 0}});

// The group of the built-in table's entry nr as the program expands it.
gemmi::GroupOps table_group(int nr);

// The group moved so that the point `origin` (fractions in 24ths) becomes the origin:
// x' = x - origin.
gemmi::GroupOps shifted_group(const gemmi::GroupOps& group, const gemmi::Op::Tran& origin);

}  // namespace korva::cif
