// Space-group selection from the built-in table, translation normalisation and the listing.
#include "crystal/spacegroup.h"

#include <vector>

#include "crystal/tables/spacegroup_table.h"
#include "textio/write.h"

namespace korva {

namespace {

// Header line of a centrosymmetric group.
static const textio::Layout kCentricHeader(
    R"(" Space-group-Nr.   : ", I3, 5X, " Centrosymmetric     Space-group: ", A30)");
// Header line of an acentric group.
static const textio::Layout kAcentricHeader(
    R"(" Space-group-Nr.   : ", I3, 5X, " Non-Centrosymmetric Space-group: ", A30)");
// Operator count, then the operators four to a line: rows as A3, 3A2 joined by ",";
// ";  " after operators 1-3 of a line, ";" after the fourth, nothing after the last.
static const textio::Layout kOperatorList(
    R"(I3, " symmetry operators:", /, )"
    R"((3(A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";  "), )"
    R"(A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";"))");

// Text of a translation and its normalised value; the windows are tried in this order.
struct TranslationWindow {
  float low, high;    // exclusive bounds
  const char* text;   // 3 characters
  float value;        // normalised translation
};
constexpr TranslationWindow kWindows[] = {
    {0.8f, 0.9f, "5/6", 0.8333333f},   {0.73f, 0.76f, "3/4", 0.75f},
    {0.65f, 0.67f, "2/3", 0.6666667f}, {0.49f, 0.51f, "1/2", 0.5f},
    {0.32f, 0.34f, "1/3", 0.33333334f}, {0.24f, 0.26f, "1/4", 0.25f},
    {0.15f, 0.17f, "1/6", 0.16666667f},
};

// Three-character text of translation t; t is replaced by its normalised value.
std::string translation_text(float& t) {
  for (const auto& w : kWindows) {
    if (t > w.low && t < w.high) {
      t = w.value;
      return w.text;
    }
  }
  if (t > -0.1f && t < 0.1f) return "   ";
  return "***";
}

// Two-character term of matrix element s for coordinate x, y or z.
std::string matrix_term(float s, char coordinate) {
  if (s == 1.0f) return std::string("+") + coordinate;
  if (s == -1.0f) return std::string("-") + coordinate;
  return "  ";
}

}  // namespace

int lattice_multiplicity(char letter) {
  switch (letter) {
    case 'A': case 'B': case 'C': case 'I': return 2;
    case 'F': return 4;
    default: return 1;
  }
}

void raumgr(intensity_data& d, int nr, std::string& lattype, textio::OutputUnit& out) {
  const tables::SpaceGroupEntry& entry = tables::kSpaceGroups.at(nr - 1);
  d.ns = entry.count;
  d.ic = 3 - entry.centric;
  lattype = entry.symbol;
  for (int n = 0; n < d.ns; ++n) {
    for (int i = 0; i < 3; ++i) {
      d.symt[n][i] = entry.ops[n].t[i];
      for (int j = 0; j < 3; ++j) d.symr[n][i][j] = entry.ops[n].s[i][j];
    }
  }

  textio::write(out, d.ic == 1 ? kCentricHeader : kAcentricHeader, {nr, lattype});

  std::vector<textio::Value> values{d.ns};
  for (int n = 0; n < d.ns; ++n) {
    for (int i = 0; i < 3; ++i) {
      values.emplace_back(translation_text(d.symt[n][i]));
      for (int j = 0; j < 3; ++j) values.emplace_back(matrix_term(d.symr[n][i][j], "xyz"[j]));
    }
  }
  textio::write(out, kOperatorList, values);
}

}  // namespace korva
