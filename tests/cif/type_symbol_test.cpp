// Element, charge and scattering-table name of CIF type symbols and labels.
#include <gtest/gtest.h>

#include "cif/scattering_names.h"
#include "cif/type_symbol.h"

namespace korva::cif {
namespace {

// The charge digit may stand before or after the sign, and a sign alone counts as one: Mn+2 gives
// 2, Na+ gives 1. Digits without a sign are no charge, so Fe1 and O12 both give 0.
TEST(TypeSymbol, ElementAndChargeOfSymbolsAndLabels) {
  struct Case {
    const char* text;
    const char* element;
    int charge;
  } cases[] = {{"Fe3+", "Fe", 3}, {"O2-", "O", -2}, {"Na+", "Na", 1}, {"Cl-", "Cl", -1},
               {"Mn+2", "Mn", 2}, {"Fe1", "Fe", 0}, {"O12", "O", 0},   {"OW1", "O", 0},
               {"SI", "Si", 0},   {"si", "Si", 0},  {"Y", "Y", 0},     {"D", "D", 0}};
  for (const Case& c : cases) {
    const auto t = parse_type_symbol(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->element, c.element) << c.text;
    EXPECT_EQ(t->charge, c.charge) << c.text;
  }
  // Text that yields no element gives an empty result, which is why the loop above asserts before
  // it dereferences.
  for (const char* bad : {"", "1Fe", "Qx", "?"}) EXPECT_FALSE(parse_type_symbol(bad)) << bad;
}

// Only falling back from an ion to the neutral entry sets the flag: O with -2 becomes O and is
// flagged, while O with -1 has its own entry. Neutral Si becoming Siv and D becoming H leave it
// unset.
TEST(TypeSymbol, TableNameIsTheIonWhereTheTableHasIt) {
  struct Case {
    const char* element;
    int charge;
    const char* name;
    bool dropped;
  } cases[] = {{"Y", 3, "Y3+", false}, {"Fe", 3, "Fe3+", false}, {"O", -1, "O1-", false},
               {"O", -2, "O", true},   {"Si", 0, "Siv", false},  {"Si", 4, "Si4+", false},
               {"K", 1, "K1+", false}, {"Cl", -1, "Cl1-", false}, {"Ge", 2, "Ge", true},
               {"D", 0, "H", false},   {"C", 0, "C", false}};
  for (const Case& c : cases) {
    const auto t = table_name_for(c.element, c.charge);
    ASSERT_TRUE(t) << c.element << c.charge;
    EXPECT_EQ(t->name, c.name);
    EXPECT_EQ(t->charge_dropped, c.dropped) << c.element << c.charge;
  }
  EXPECT_FALSE(table_name_for("Es", 0));  // Z 99: beyond the table
}

}  // namespace
}  // namespace korva::cif
