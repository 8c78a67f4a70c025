// Report lines of the crystal: space-group listing, unknown symbol, lattice, scattering
// tables, atomic parameters and absorption.
#include "report/crystal_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../text_lines.h"
#include "crystal/spacegroup.h"
#include "textio/units.h"

namespace korva {
namespace {

using korva::testing::split_lines;

// The blank count is an unsigned subtraction, so s must not be longer than 30 characters: at 31 it
// wraps to a huge number and the string constructor throws. "P 1" gets 27 blanks.
std::string pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

// Selects the group by number and writes its listing into a string in memory, so the tests compare
// whole lines without touching a file.
std::vector<std::string> space_group_lines(int nr) {
  textio::StringOutput out;
  write_space_group(select_space_group(nr), out);
  return split_lines(out.text());
}

// Each operator takes 29 columns, three parts of nine joined by commas. A translation stands in
// the first three columns of its part, and x, y and z keep their own columns, so "1/2  +y  " and "
// +y  " line up. Operators on one line are parted by ";" and two blanks. For P -1 just the
// identity is listed: the inversion shows in the title and not in the count.
TEST(CrystalReport, SpaceGroupListingOfSmallGroups) {
  struct Case {
    int nr;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {1,
       {" Space-group-Nr.   :   1      Non-Centrosymmetric Space-group: " + pad30("P 1"),
        "  1 symmetry operators:", "   +x    ,     +y  ,       +z"}},
      {2,
       {" Space-group-Nr.   :   2      Centrosymmetric     Space-group: " + pad30("P -1"),
        "  1 symmetry operators:", "   +x    ,     +y  ,       +z"}},
      {14,
       {" Space-group-Nr.   :  14      Centrosymmetric     Space-group: " + pad30("P 1 21/c 1"),
        "  2 symmetry operators:",
        "   +x    ,     +y  ,       +z;     -x    ,1/2  +y  ,1/2    -z"}},
      // Exactly four operators: one full line, no ";" after the last.
      {19,
       {" Space-group-Nr.   :  19      Non-Centrosymmetric Space-group: " + pad30("P 21 21 21"),
        "  4 symmetry operators:",
        "   +x    ,     +y  ,       +z;  1/2-x    ,     -y  ,1/2    +z;  "
        "   -x    ,1/2  +y  ,1/2    -z;  1/2+x    ,1/2  -y  ,       -z"}},
      // Six operators: ";" ends the full line, the second line has none at its end.
      {169,
       {" Space-group-Nr.   : 169      Non-Centrosymmetric Space-group: " + pad30("P 61"),
        "  6 symmetry operators:",
        "   +x    ,     +y  ,       +z;       -y  ,   +x-y  ,1/3    +z;  "
        "   -x+y  ,   -x    ,2/3    +z;     -x    ,     -y  ,1/2    +z;",
        "     +y  ,   -x+y  ,5/6    +z;     +x-y  ,   +x    ,1/6    +z"}},
  };
  for (const auto& c : cases) {
    // The group number is added to a failure message, since the compared lines come from one
    // shared loop.
    SCOPED_TRACE(c.nr);
    EXPECT_EQ(space_group_lines(c.nr), c.lines);
  }
}

// The group has 192 general positions; without the four centring vectors and the inversion 24
// operators remain. At four a line that makes six lines, and title and count bring the total to
// eight.
TEST(CrystalReport, FmMinus3mListsSixLinesOfFourWithoutCentring) {
  const std::vector<std::string> lines = space_group_lines(225);
  // This must be an ASSERT: the code below indexes up to lines[7] and would read past the end of a
  // shorter vector.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], " 24 symmetry operators:");
  for (int i = 2; i < 8; ++i) {
    SCOPED_TRACE(i);
    const std::string& line = lines[i];
    EXPECT_EQ(line.find('/'), std::string::npos);  // no translation at all
    // Four operators of 29 columns and three separators of 3 give 125; the closing ";" makes 126
    // on each line but the last.
    if (i < 7) {
      EXPECT_EQ(line.size(), 126u);
      EXPECT_EQ(line.back(), ';');
    } else {
      EXPECT_EQ(line.size(), 125u);
      EXPECT_NE(line.back(), ';');
    }
  }
  EXPECT_EQ(lines[2].substr(0, 29), "   +x    ,     +y  ,       +z");
}

TEST(CrystalReport, UnknownSymbol) {
  textio::StringOutput out;
  // The symbol is printed with its padding to four characters, which is why three blanks stand
  // between "Xx" and "does" in the expected text.
  write_unknown_symbol("Xx  ", out);
  EXPECT_EQ(out.text(),
            " The chemical symbol: Xx   does not correspond to an atom/ion name\n"
            " given in the Table 6.1.1.4 of the International Tables for Crystallography,\n"
            " Vol. C, p. 500 - 502\n");
}

TEST(CrystalReport, LatticeBlockOfACubicCell) {
  // An edge of 5 gives round values to check by hand: volume 125, reciprocal edges 1/5 = 0.2 and
  // reciprocal volume 1/125 = 0.008.
  const Cell cell{5, 5, 5, 90, 90, 90};
  textio::StringOutput out;
  write_lattice_block(cell, cell_metric(cell), out);
  EXPECT_EQ(out.text(),
            "\n\n Lattice constants input by the user:\n"
            "    5.0000    5.0000    5.0000       90.00     90.00     90.00\n"
            " Volume:    125.0000\n"
            "\n Reciprocal lattice constants:\n"
            "    0.2000    0.2000    0.2000       90.00     90.00     90.00\n"
            " Reciprocal volume:    0.008000\n");
}

// Tables of the symbols with Cu radiation, as the deck reader fills them.
ScatteringTables cu_tables(const std::vector<std::string>& symbols) {
  ScatteringTables t;
  // The arrays must have their length before the loop, which writes by index and does not append.
  t.resize(symbols.size());
  for (std::size_t jf = 0; jf < symbols.size(); ++jf) {
    const auto entry = scattering_table_for(symbols[jf], "Cu");
    // An ASSERT cannot be used in a function that returns a value. EXPECT records the failure, and
    // the continue below keeps the empty entry from being dereferenced.
    EXPECT_TRUE(entry) << symbols[jf];
    if (!entry) continue;
    t.atn[jf] = symbols[jf];
    t.nor[jf] = entry->z;
    t.formfa[jf] = entry->coefficients;
    // The dispersion pair is dereferenced here, so each symbol passed in needs one for Cu.
    t.fjs[jf] = (*entry->dispersion)[0];
    t.fj2s[jf] = (*entry->dispersion)[1];
  }
  return t;
}

TEST(CrystalReport, ScatteringBlockOfCarbonAndHydrogen) {
  ScatteringTables d = cu_tables({"C   ", "H   "});
  // The atom counts are not set by cu_tables, so they must be given before the block is written;
  // they appear as "4 atoms" and "8 atoms".
  d.anz = {4, 8};
  // The curves have to be filled before the block is written, because the printed values are taken
  // from them. The returned sum is passed on for the last line.
  const float f000 = fill_scattering_curves(d);
  textio::StringOutput out;
  write_scattering_block(d, f000, out);
  const std::vector<std::string> lines = split_lines(out.text());

  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2],
            " Scattering factor tables: Int. Tables for Crystallography, Vol. C, 219 - 222, 500 - 503");
  // Each table: blank, name line, blank, f' line, blank, heading, blank, six lines of values.
  ASSERT_EQ(lines.size(), 3u + 2 * 13 + 2);
  // A table is 13 lines, seven of heading and six of values. Carbon takes indexes 3 to 15,
  // hydrogen 16 to 28, and the blank and F000 lines are 29 and 30.
  const std::vector<std::string> carbon_head = {
      "", " C   :  4 atoms with atomic number  6", "", " f':  0.0181     f'':  0.0091", "",
      " f : (sin(theta)/lambda = 0., 0.1, 0.2, ... 5.9)", ""};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 10), carbon_head);
  EXPECT_EQ(lines[10].substr(0, 7), "  5.999");
  // Ten values of seven columns make 70, and six such lines hold the 60 values from 0 to 5.9.
  for (int i = 10; i < 16; ++i) EXPECT_EQ(lines[i].size(), 70u) << i;
  EXPECT_EQ(lines[17], " H   :  8 atoms with atomic number  1");
  EXPECT_EQ(lines[19], " f':  0.0000     f'':  0.0000");
  // Hydrogen: the printed values from s = 2.0 on (value 21 onward) are 0.000.
  const std::string h_values = lines[23] + lines[24] + lines[25] + lines[26] + lines[27] + lines[28];
  for (int v = 0; v < 60; ++v) {
    // Value v begins at column 7 * v of the joined lines, which holds just when each line is 70
    // wide. v counts from 0, so v = 20 is s = 2.0, at column 140.
    const std::string field = h_values.substr(7 * v, 7);
    if (v >= 20) EXPECT_EQ(field, "  0.000") << v;
    else EXPECT_NE(field, "  0.000") << v;
  }
  EXPECT_EQ(lines[29], "");
  char f000_text[16];
  // The expected text is made from the returned f000, so this checks its format and place and not
  // its size.
  std::snprintf(f000_text, sizeof f000_text, "%8.2f", f000);
  EXPECT_EQ(lines[30], std::string(" F000:") + f000_text);
}

TEST(CrystalReport, AtomBlockShowsBetaAndU) {
  ScatteringTables tables = cu_tables({"Fe3+"});
  CellMetric metric;
  // Equal reciprocal edges give one factor for all six terms: 0.0506606 x 25 = 1.266515, so beta
  // 0.004 becomes u 0.005066.
  metric.astar = metric.bstar = metric.cstar = 0.2f;  // a = b = c = 5 Angstrom
  AtomSites atoms;
  // Element numbers count from 1: atom type 1 is the first table, Fe3+.
  atoms.fnr = {1};
  atoms.afact = {0.25f};
  // Coordinates outside 0 to 1 are expected back unchanged, not moved into the cell.
  atoms.xa = {{0.125f, -0.5f, 1.25f}};
  atoms.bt = {{0.004f, 0.002f, 0.001f, 0.0004f, -0.0002f, 0.0f}};
  textio::StringOutput out;
  write_atom_block(atoms, tables, metric, out);
  // u = beta / (2 pi^2 a*_i a*_j) = beta x 0.0506606 x 25
  EXPECT_EQ(out.text(),
            "\n"
            " Atomic position and temperature parameters:\n"
            "\n"
            " Fe3+ 0.250000    0.125000 -0.500000  1.250000\n"
            " beta:  0.004000  0.002000  0.001000  0.000400 -0.000200  0.000000\n"
            " u   :  0.005066  0.002533  0.001267  0.000507 -0.000253  0.000000\n");
}

// One line per element without a coefficient, in table order; a wavelength in no region of
// the element's record names the element and the wavelength.
TEST(CrystalReport, AbsorptionGaps) {
  // The gaps are set by hand, so no absorption records are needed. For NoRecord just the atomic
  // number is printed and the wavelength is left out.
  LinearAbsorption a;
  a.gaps = {{AbsorptionGap::Reason::NoRecord, 92, "U   ", 1.540598f},
            {AbsorptionGap::Reason::WavelengthOutside, 26, "Fe  ", 1.743f}};
  textio::StringOutput out;
  write_absorption_gaps(a, out);
  EXPECT_EQ(out.text(),
            " The linear absorption coefficient cannot be calculated for the atomic number  92\n"
            " The linear absorption coefficient cannot be calculated for Fe   (Z = 26) at the wavelength"
            "  1.7430 Angstrom (no region of its absorption record)\n");
}

// The lines in the order the run driver writes them, for silicon with Cu radiation.
TEST(CrystalReport, DensityAndAbsorptionWithDispersion) {
  textio::StringOutput out;
  // Both writers append to the same output, so the comparison also fixes their order.
  write_density_and_absorption(2.32929f, 141.028f, out);
  write_dispersion_absorption(143.202f, out);
  EXPECT_EQ(out.text(),
            "\n\n"
            " Density                                               :     2.329 g/cm -3\n"
            " Linear absorption coefficient (I.T., 1962, III, 157ff):   141.028 cm -1\n"
            " Linear absorption coefficient (dispersion correction) :   143.202 cm -1\n"
            "\n\n");
}

// An element without coefficient: mu 1 from the records, then the dispersion value.
TEST(CrystalReport, UraniumGivesMuOneThenTheDispersionValue) {
  LinearAbsorption a;
  a.mu = 1.0f;
  a.density = 2.32929f;
  a.gaps = {{AbsorptionGap::Reason::NoRecord, 92, "U   ", 1.540598f}};
  textio::StringOutput out;
  write_absorption_gaps(a, out);
  write_density_and_absorption(a.density, a.mu, out);
  write_dispersion_absorption(143.202f, out);
  // The searches show that each full line is present, not the order in which they stand.
  const std::string& t = out.text();
  EXPECT_NE(t.find(" The linear absorption coefficient cannot be calculated for the atomic number  92\n"),
            std::string::npos);
  EXPECT_NE(t.find(" Linear absorption coefficient (I.T., 1962, III, 157ff):     1.000 cm -1\n"),
            std::string::npos);
  EXPECT_NE(t.find(" Linear absorption coefficient (dispersion correction) :   143.202 cm -1\n"),
            std::string::npos);
}

TEST(CrystalReport, AbsorptionWarning) {
  textio::StringOutput out;
  // The writer gets no mue*radius, so the test against 31.5 has to be made by its caller.
  write_absorption_warning(out);
  EXPECT_EQ(out.text(),
            "\n\n"
            " mue*radius is greater than 31.5,\n"
            " the absorption factor cannot be calculated\n"
            " the absorption factor is set to 1.\n"
            "\n\n");
}

}  // namespace
}  // namespace korva
