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
  const char* symbol;          // exactly kSpaceGroupSymbolWidth characters, blank-padded
  int count;                   // stored operators, 1..kMaxStoredOps
  int centric;                 // 2 centrosymmetric, 1 acentric
  SymOp ops[kMaxStoredOps];    // slots 0..count-1 used
};

// Entry nr (1..kSpaceGroupCount) is kSpaceGroups[nr - 1].
extern const std::array<SpaceGroupEntry, kSpaceGroupCount> kSpaceGroups;

}  // namespace korva::tables
