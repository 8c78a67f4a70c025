// The built-in table of the space groups (settings of the input description).
#pragma once
#include <array>

#include "crystal/tables/table_sizes.h"

namespace korva::tables {

struct SymOp {
  float t[3];      // translation t1 t2 t3 (fractions)
  float s[3][3];   // rotation, s[i][j] = s_ij
};

struct SpaceGroupEntry {
  // Exactly kSpaceGroupSymbolWidth characters, blank-padded, and a terminating zero. Kept in
  // the entry (not as a pointer) so that the table needs no relocation at start-up and stays
  // in read-only pages that are loaded only when read.
  char symbol[kSpaceGroupSymbolWidth + 1];
  int count;                   // stored operators, 1..kMaxStoredOps
  int centric;                 // 2 centrosymmetric, 1 acentric
  SymOp ops[kMaxStoredOps];    // slots 0..count-1 used
};

// Entry nr (1..kSpaceGroupCount) is kSpaceGroups[nr - 1].
extern const std::array<SpaceGroupEntry, kSpaceGroupCount> kSpaceGroups;

}  // namespace korva::tables
