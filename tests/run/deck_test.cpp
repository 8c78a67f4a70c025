// Reading good decks: symmetry from the table and from the deck, atoms and their centring
// copies, the echo lines, the derived values and the optional items 11 and 12.
#include <gtest/gtest.h>

#include <cmath>

#include "run/deck.h"
#include "run/run_state.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// Items 1 to 10 (and 11, 12 when asked) of a deck read into d; the report lines written.
struct ReadDeck {
  RunState d;
  textio::StringOutput out;
  bool ok = false;
  ReadDeck(const std::string& deck, const fs::path& dir, bool items_11_12 = false) {
    (void)dir;
    DeckSource source(deck);
    DeckTrail trail;
    ok = read_deck_items_1_to_10(d, source, trail);
    if (ok && items_11_12) ok = read_deck_items_11_12(d, source, trail);
    out.put(trail.text());
  }
};

TEST(RunDeck, TabulatedGroupExpandsTheAtomsByItsCentring) {
  ReadDeck r(example_deck("yig.inp"), test_dir(), true);
  ASSERT_TRUE(r.ok) << r.out.text();
  const RunState& d = r.d;
  EXPECT_EQ(d.symmetry.nr, 230);
  EXPECT_EQ(d.symmetry.lattype.substr(0, 8), "I a -3 d");
  EXPECT_EQ(d.symmetry.ns, 24);
  EXPECT_EQ(d.symmetry.ic, 1);
  EXPECT_EQ(d.symmetry.latmult, 2);
  EXPECT_NE(r.out.text().find(" 24 symmetry operators:\n"), std::string::npos);
  // Four atoms and their I-centring copies, shifted by one half.
  EXPECT_EQ(d.na, 4);  // as read
  ASSERT_EQ(d.atoms.count(), 8);
  ASSERT_EQ(d.atoms.xa.size(), 8u);
  EXPECT_FLOAT_EQ(d.atoms.xa[4][0], 0.625f);
  EXPECT_FLOAT_EQ(d.atoms.xa[4][1], 0.5f);
  EXPECT_FLOAT_EQ(d.atoms.xa[4][2], 0.75f);
  EXPECT_EQ(d.atoms.fnr[7], 3.0f);
  // Cell counts per table: 2 x 24 x 2 / 1 x afact.
  EXPECT_FLOAT_EQ(d.tables.anz[0], 24.0f);
  EXPECT_NEAR(d.tables.anz[1], 16.0f + 24.0f, 0.01f);
  EXPECT_FLOAT_EQ(d.tables.anz[2], 96.0f);
  EXPECT_EQ(d.tables.nor[0], 39);
  // Item 10: (-24.5 + 66) x 50 = 2075, (-23.5 + 66) x 50 = 2125.
  EXPECT_EQ(d.scan.ipsi1, 2075);
  EXPECT_EQ(d.scan.ipsi2, 2125);
  EXPECT_EQ(d.primary.phirad, 0.0f);
  // Item 5 in cm, item 6 derived values.
  EXPECT_FLOAT_EQ(d.sample.rkugel_cm, 0.015f);
  EXPECT_FLOAT_EQ(d.sample.tblock, 4.0f / 3.0f * 150.0f * 1.0e-4f);
  EXPECT_FLOAT_EQ(d.scan.zsw, 50.0f);
  EXPECT_FLOAT_EQ(d.scan.dru001, 0.01f);
  // Items 11 and 12.
  EXPECT_TRUE(d.ub.has_value());
  EXPECT_EQ(d.havescan, 1);
  EXPECT_EQ(d.measured_scan, name72("yig.dat"));
  EXPECT_FLOAT_EQ((*d.ub)[8], 0.072079f);
}

TEST(RunDeck, ExplicitOperatorsAreEchoedAndTheAtomsStay) {
  ReadDeck r(example_deck("yig_ops.inp"), test_dir());
  ASSERT_TRUE(r.ok) << r.out.text();
  const RunState& d = r.d;
  EXPECT_EQ(d.symmetry.ns, 24);
  EXPECT_EQ(d.symmetry.ic, 1);
  EXPECT_EQ(d.symmetry.lattype, name72("P").substr(0, 30));
  EXPECT_EQ(d.symmetry.latmult, 1);
  EXPECT_EQ(d.na, 8);
  EXPECT_FLOAT_EQ(d.symmetry.symt[23][2], 0.75f);
  EXPECT_EQ(d.symmetry.symr[23][2][0], 1.0f);
  EXPECT_EQ(d.symmetry.symr[1][1][1], -1.0f);
  EXPECT_FLOAT_EQ(d.tables.anz[2], 96.0f);

  const auto lines = split_lines(r.out.text());
  // Title echo (4 lines), then the count line with no empty line before it, 24 operators.
  ASSERT_GE(lines.size(), 29u);
  EXPECT_EQ(lines[4], "  24 symmetry lines:");
  EXPECT_EQ(lines[5], "    0.000  1.  0.  0.    0.000  0.  1.  0.    0.000  0.  0.  1.");
  EXPECT_EQ(lines[6], "    0.500  1.  0.  0.    0.500  0. -1.  0.    0.000  0.  0. -1.");
  EXPECT_EQ(lines[28], "    0.250  0.  0. -1.    0.750  0. -1.  0.    0.750  1.  0.  0.");
}

TEST(RunDeck, EchoesTheTitleBetweenEmptyLines) {
  ReadDeck r(example_deck("si222ag2_noscan.inp"), test_dir());
  ASSERT_TRUE(r.ok);
  const auto lines = split_lines(r.out.text());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], " " + textio::fixed_text(
                                "Sig3 - Renninger pattern of the 'almost forbidden' 2  2  2 - reflection",
                                80));
  EXPECT_EQ(lines[3], "");
}

TEST(RunDeck, AtomOnOneLineReadsAsOnTwo) {
  const std::string two = example_deck("si222ag2_noscan.inp");
  auto lines = split_lines(two);
  lines[8] += " " + lines[9];
  lines.erase(lines.begin() + 9);
  const fs::path dir = test_dir();
  ReadDeck a(two, dir), b(join_lines(lines), dir);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.d.atoms.xa, b.d.atoms.xa);
  EXPECT_EQ(a.d.atoms.bt, b.d.atoms.bt);
  EXPECT_EQ(a.d.primary.h, b.d.primary.h);
  EXPECT_FLOAT_EQ(b.d.tables.fjs[0], 0.0522f);  // dispersion of the synchrotron deck as read
  EXPECT_FLOAT_EQ(b.d.tables.fj2s[0], 0.0431f);
}

TEST(RunDeck, TubeReplacesTheDispersionColumns) {
  ReadDeck r(with_line(example_deck("yig_noscan.inp"), 7, "Y3+ 9.9       9.9"), test_dir());
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.d.tables.fjs[0], 9.9f);
  EXPECT_NE(r.d.tables.fj2s[0], 9.9f);
}

TEST(RunDeck, SynchrotronAcceptsTheRangeZeroTo360) {
  const std::string si = example_deck("si222ag2_noscan.inp");
  ReadDeck r(with_line(si, 5, "10. 350. 1000. 8  1. 0."), test_dir());
  EXPECT_TRUE(r.ok) << r.out.text();
  EXPECT_EQ(r.d.beam.radkind, 1);
  EXPECT_EQ(r.d.beam.radtype, "dl");
  // The synchrotron width replaces the missing input width after item 5.
  EXPECT_GT(r.d.beam.dlam1, 0.0f);
}

TEST(RunDeck, OptionalItems) {
  const fs::path dir = test_dir();
  const std::string yig = example_deck("yig.inp");
  {  // ends after item 10
    ReadDeck r(first_lines(yig, 19), dir, true);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(r.d.status.read, 0);
    EXPECT_FALSE(r.d.ub.has_value());
    EXPECT_EQ(r.d.havescan, 0);
    EXPECT_EQ(r.d.measured_scan, name72(""));
  }
  {  // item 11 without item 12
    ReadDeck r(first_lines(yig, 22), dir, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.d.status.read, 0);
    EXPECT_TRUE(r.d.ub.has_value());
    EXPECT_EQ(r.d.havescan, 0);
    EXPECT_EQ(r.d.measured_scan, name72(""));
    EXPECT_NE(r.out.text().find("\n UB-matrix:\n   -0.071161   -0.036463    0.012399\n"),
              std::string::npos);
  }
  {  // a blank item 12 is no measured scan
    ReadDeck r(first_lines(yig, 22) + "   \n", dir, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.d.havescan, 0);
  }
}

TEST(RunDeck, PhaseOfItem10InRadians) {
  const std::string si = example_deck("si222ag2_noscan.inp");
  ReadDeck r(with_line(si, 16, "2  2  2   1.5    30. 176.0   176.1"), test_dir());
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.d.primary.phirad, 0.5236f, 1e-4f);
  EXPECT_EQ(r.d.scan.ipsi1, 0);
  EXPECT_EQ(r.d.scan.ipsi2, 100);
}

TEST(RunDeck, ReadingWritesNoFileAndTheRunTakesThePageNameInTheDeckFolder) {
  const fs::path dir = test_dir();
  const std::string deck = with_line(example_deck("si222ag2_noscan.inp"), 1, "  plot.ps");
  ReadDeck r(deck, dir);
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(fs::exists(dir / "plot.ps"));
  EXPECT_EQ(r.d.page_name, name72("  plot.ps"));  // kept as written
  EXPECT_LE(run_deck(deck, dir).ios, 0);
  EXPECT_TRUE(fs::exists(dir / "plot.ps"));
}

}  // namespace
}  // namespace korva::testing
