// Space-group selection from the built-in table, translation normalisation and listing texts.
#include "crystal/spacegroup.h"

#include "crystal/tables/spacegroup_table.h"

namespace korva {

namespace {

// A translation window of the listing: exclusive bounds, text and normalised value.
struct TranslationWindow {
  float low, high;
  const char* text;   // 3 characters
  float value;
};

// Tried in this order.
constexpr TranslationWindow kWindows[] = {
    {0.8f, 0.9f, "5/6", 0.8333333f},   {0.73f, 0.76f, "3/4", 0.75f},
    {0.65f, 0.67f, "2/3", 0.6666667f}, {0.49f, 0.51f, "1/2", 0.5f},
    {0.32f, 0.34f, "1/3", 0.33333334f}, {0.24f, 0.26f, "1/4", 0.25f},
    {0.15f, 0.17f, "1/6", 0.16666667f},
};

// Returns a pointer into the static table, or null when nothing matches. The windows do not
// overlap, so a value fits at most one. Zero and negative translations match none.
const TranslationWindow* window_of(float t) {
  for (const auto& w : kWindows)
    if (t > w.low && t < w.high) return &w;
  return nullptr;
}

}  // namespace

std::string translation_text(float t) {
  if (const TranslationWindow* w = window_of(t)) return w->text;
  // Only values near zero are blank; one that is neither near zero nor in a window, such as -0.25,
  // shows as stars.
  if (t > -0.1f && t < 0.1f) return "   ";
  return "***";
}

float normalised_translation(float t) {
  const TranslationWindow* w = window_of(t);
  return w ? w->value : t;
}

std::string matrix_term(float s, char coordinate) {
  // The comparison is exact, so 0 and any element other than 1 or -1 give two blanks.
  if (s == 1.0f) return std::string("+") + coordinate;
  if (s == -1.0f) return std::string("-") + coordinate;
  return "  ";
}

int lattice_multiplicity(char letter) {
  switch (letter) {
    case 'A': case 'B': case 'C': case 'I': return 2;
    case 'F': return 4;
    default: return 1;
  }
}

Symmetry select_space_group(int nr) {
  const tables::SpaceGroupEntry& entry = tables::kSpaceGroups.at(nr - 1);
  Symmetry s;
  s.nr = nr;
  s.ns = entry.count;
  // The structure-factor code takes ic == 1 as centrosymmetric, so an entry with centric 2 becomes
  // centric here and one with 1 gets ic 2.
  s.ic = 3 - entry.centric;
  s.lattype = entry.symbol;
  s.latmult = lattice_multiplicity(s.lattice_letter());
  for (int n = 0; n < s.ns; ++n) {
    for (int i = 0; i < 3; ++i) {
      // A table value of 0.333 becomes 0.33333334f; unmatched values are copied unchanged.
      s.symt[n][i] = normalised_translation(entry.ops[n].t[i]);
      for (int j = 0; j < 3; ++j) s.symr[n][i][j] = entry.ops[n].s[i][j];
    }
  }
  return s;
}

}  // namespace korva
