// The built-in table of the 230 space groups (settings of the input description).
#pragma once
#include <array>

namespace korva::tables {

struct SymOp {
  float t[3];      // translation t1 t2 t3 (fractions)
  float s[3][3];   // rotation, s[i][j] = s_ij
};

struct SpaceGroupEntry {
  const char* symbol;  // exactly 30 characters, blank-padded
  int count;           // stored operators, 1..24
  int centric;         // 2 centrosymmetric, 1 acentric
  SymOp ops[24];       // slots 0..count-1 used
};

// Entry nr (1..230) is kSpaceGroups[nr - 1].
extern const std::array<SpaceGroupEntry, 230> kSpaceGroups;

}  // namespace korva::tables
