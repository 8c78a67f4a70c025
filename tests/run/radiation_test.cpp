// Radiation of item 4, the synchrotron width, the orientation-matrix lines and the
// primary-reflection set-up.
#include <gtest/gtest.h>

#include <cmath>

#include "run/deck.h"
#include "report/setup_report.h"
#include "run/radiation.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// Reads the text as a 72-character record. The status is 0 on success, positive for text that is
// not a number and negative when the values run out.
int item4(Beam& beam, const std::string& text) {
  return radiation_from_item4(beam, textio::fixed_text(text, 72));
}

TEST(RunRadiation, Tubes) {
  Beam d;
  ASSERT_EQ(item4(d, "Cu  anything after the symbol"), 0);
  EXPECT_EQ(d.radtype, "Cu");
  EXPECT_EQ(d.radkind, 0);
  EXPECT_FLOAT_EQ(d.alam1, 1.540598f);
  EXPECT_FLOAT_EQ(d.dlam1, 0.000306f);
  EXPECT_FLOAT_EQ(d.alam2, 1.544426f);
  EXPECT_FLOAT_EQ(d.dlam2, 0.000413f);
  EXPECT_FLOAT_EQ(d.flam1, 1.0f);
  EXPECT_FLOAT_EQ(d.flam2, 0.5f);
  EXPECT_FLOAT_EQ(d.I0, 2.0e9f);
  EXPECT_FLOAT_EQ(d.tubeconst, 12.179f);
  EXPECT_FLOAT_EQ(d.cos2thm, 0.89423f);
  EXPECT_EQ(d.pol, 0.0f);

  Beam ag;
  ASSERT_EQ(item4(ag, "Ag"), 0);
  EXPECT_FLOAT_EQ(ag.alam1, 0.55942f);
  EXPECT_FLOAT_EQ(ag.cos2thm, 0.986f);

  Beam lower;  // the symbol is case-sensitive: "cu" is read as wavelengths
  EXPECT_GT(item4(lower, "cu"), 0);
}

TEST(RunRadiation, SynchrotronLine) {
  Beam d;
  ASSERT_EQ(item4(d, "1 0.5612  5.43 1 1 1 58.19"), 0);
  EXPECT_EQ(d.radkind, 1);
  EXPECT_FLOAT_EQ(d.alam1, 0.5612f);
  EXPECT_FLOAT_EQ(d.amono, 5.43f);
  EXPECT_EQ(d.hmono, 1);
  EXPECT_EQ(d.kmono, 1);
  EXPECT_EQ(d.lmono, 1);
  EXPECT_FLOAT_EQ(d.fmono, 58.19f);
  EXPECT_EQ(d.radtype, "dl");
  EXPECT_FLOAT_EQ(d.pol, 1.0f);
  EXPECT_FLOAT_EQ(d.I0, 1.0e10f);
  EXPECT_FLOAT_EQ(d.flam1, 1.0f);
  EXPECT_EQ(d.alam2, 0.0f);
  EXPECT_EQ(d.flam2, 0.0f);
  EXPECT_FLOAT_EQ(d.tubeconst, 1.0f);
  // Bragg's law at the monochromator, with spacing 5.43 / sqrt(3) for 1 1 1: the sine is about
  // 0.0895, the angle about 0.0896 rad or 5.1 degrees.
  const double thmono = std::asin(0.5612 * std::sqrt(3.0) / 5.43 / 2);
  // The 3 is h² + k² + l² of 1 1 1; the result is about 2.01e-4.
  const double darwin = 5.635876e-5 * 58.19 / (5.43 * 3);
  EXPECT_NEAR(d.thmono, thmono, 1e-6);
  EXPECT_NEAR(d.darwin, darwin, 1e-9);

  // The divergence is not part of item 4, so the width is a second step. It must follow item4,
  // which sets the thmono and darwin it uses.
  d.diverp = 0.0024f;
  synchrotron_width(d);
  // The divergence is turned from degrees to radians and divided by the tangent, giving about
  // 4.66e-4. Added in squares to the 2.01e-4 above, it makes a relative width of about 5.08e-4.
  const double div = 0.0024 * 0.0174533 / std::tan(thmono);
  EXPECT_NEAR(d.dlam1, std::sqrt(div * div + darwin * darwin), 1e-8);

  Beam d2;
  // A leading 2 instead of 1 also selects the synchrotron, with the polarisation ratio reversed
  // and another incident intensity.
  ASSERT_EQ(item4(d2, "2 1.275 3.1356 1 1 1 60."), 0);
  EXPECT_FLOAT_EQ(d2.pol, -1.0f);
  EXPECT_FLOAT_EQ(d2.I0, 1.1e10f);
}

TEST(RunRadiation, ExplicitWavelengthsShorterFirst) {
  Beam d;
  // The lines are swapped as whole triples: width and weight must move with their wavelength, or
  // the 0.5 would end up on the shorter line.
  ASSERT_EQ(item4(d, "1.5444 0.0004 0.5 1.5406 0.0003 1.0"), 0);
  EXPECT_FLOAT_EQ(d.alam1, 1.5406f);
  EXPECT_FLOAT_EQ(d.dlam1, 0.0003f);
  EXPECT_FLOAT_EQ(d.flam1, 1.0f);
  EXPECT_FLOAT_EQ(d.alam2, 1.5444f);
  EXPECT_FLOAT_EQ(d.dlam2, 0.0004f);
  EXPECT_FLOAT_EQ(d.flam2, 0.5f);
  EXPECT_EQ(d.radtype, "dl");
  EXPECT_EQ(d.radkind, 0);
  EXPECT_FLOAT_EQ(d.I0, 2.0e9f);
  EXPECT_FLOAT_EQ(d.cos2thm, 1.0f);

  Beam one;  // "1." is not "1 ": wavelengths, not synchrotron
  ASSERT_EQ(item4(one, "1. 0.0003 1. 1.54439 0.0004 0.5"), 0);
  EXPECT_EQ(one.radkind, 0);
  EXPECT_FLOAT_EQ(one.alam1, 1.0f);
  EXPECT_FLOAT_EQ(one.alam2, 1.54439f);

  Beam few;  // the values must all be on the 72 characters
  EXPECT_LT(item4(few, "1.5406 0.0003 1.0 1.5444"), 0);
}

TEST(RunRadiation, OrientationLines) {
  // Stored row by row, as the printed lines show; a reciprocal axis is therefore a column,
  // elements 1, 4 and 7 for the first.
  const std::array<float, 9> ub = {-0.071161f, -0.036463f, 0.012399f, 0.038060f, -0.062495f,
                                   0.034549f,  -0.006014f, 0.036221f, 0.072079f};
  textio::StringOutput out;
  write_orientation_lines(ub, out);
  const auto lines = split_lines(out.text());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " UB-matrix:");
  EXPECT_EQ(lines[2], "   -0.071161   -0.036463    0.012399");
  EXPECT_EQ(lines[4], "   -0.006014    0.036221    0.072079");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], " Reciprocal lattice constants calculated from the UB-matrix");
  // a* = |(ub1, ub4, ub7)| = 0.080924; angles near 90 degrees.
  EXPECT_EQ(lines[7].substr(0, 30), "    0.0809    0.0809    0.0809");
  EXPECT_EQ(lines[7].size(), 62u);
}

// A deck read through item 10, ready for the primary set-up.
struct Prepared {
  RunState d;
  textio::StringOutput out;
  // The calculator is built from the symmetry, atoms and tables in d, so the deck must have been
  // read before. What the set-up finds stays in d for the tests to inspect.
  bool setup() {
    StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
    return primary_setup(d, calculator, out);
  }
  // EXPECT_TRUE is used because the ASSERT macros return from the function, which a constructor
  // does not allow. A deck that fails to read is reported, but the test goes on with a partly
  // filled state.
  explicit Prepared(const std::string& deck) {
    DeckSource source(deck);
    DeckTrail trail;
    EXPECT_TRUE(read_deck_items_1_to_10(d, source, trail)) << trail.text();
  }
};

TEST(RunPrimarySetup, GivenStructureFactorAndPhase) {
  const std::string si = example_deck("si222ag2_noscan.inp");
  // The fourth and fifth values are |F| and its phase in degrees; 30 degrees becomes 0.5236 rad.
  Prepared p(with_line(si, 16, "2  2  2   1.5    30. 176.0   176.1"));
  ASSERT_TRUE(p.setup());
  EXPECT_FLOAT_EQ(p.d.primary.f, 1.5f);
  EXPECT_NEAR(p.d.primary.phirad, 0.5236f, 1e-4f);
  EXPECT_NEAR(p.d.primary.phi, 30.0f, 1e-3f);
  EXPECT_EQ(p.out.text(), "");  // no box for |F| <= 2

  // With an |F| this close to zero the phase has no meaning, so the 30 degrees of the deck are
  // dropped.
  Prepared small(with_line(si, 16, "2  2  2   0.0005    30. 176.0   176.1"));
  ASSERT_TRUE(small.setup());
  EXPECT_EQ(small.d.primary.phirad, 0.0f);
  EXPECT_EQ(small.d.primary.phi, 0.0f);
}

TEST(RunPrimarySetup, BandAndCrystalConstantsOfSynchrotron) {
  Prepared p(example_deck("si222ag2_noscan.inp"));
  RunState& d = p.d;
  ASSERT_TRUE(p.setup());
  // dlam1 is a relative width, hence the product with alam1: the band is centred on the wavelength
  // and is alam1 * dlam1 wide in full.
  EXPECT_FLOAT_EQ(d.beam.lammin, d.beam.alam1 - 0.5f * d.beam.alam1 * d.beam.dlam1);
  EXPECT_FLOAT_EQ(d.beam.lammax, d.beam.alam1 + 0.5f * d.beam.alam1 * d.beam.dlam1);
  EXPECT_EQ(d.beam.hw1, 0.0f);
  EXPECT_EQ(d.beam.hw2, 0.0f);
  EXPECT_NEAR(d.beam.relam, 1000.0 / (5.4298 * 5.4298 * 5.4298) * 0.5612 * 2.817938, 1e-4);
  // The sample is taken as a sphere of radius 0.0084: cross-section pi r², and volume 4/3 pi r³
  // below.
  EXPECT_NEAR(d.sample.xsect, M_PI * 0.0084 * 0.0084, 1e-9);
  EXPECT_NEAR(d.sample.vsample, 4.0 / 3.0 * M_PI * std::pow(0.0084, 3), 1e-11);
  // sin(theta) / lambda of 2 2 2 in a cubic cell is sqrt(h² + k² + l²) / (2a), here sqrt(12) /
  // 10.8596 = 0.319.
  EXPECT_NEAR(d.primary.stlprim, std::sqrt(12.0) / (2 * 5.4298), 1e-6);
}

TEST(RunPrimarySetup, ComputedStructureFactorOfATube) {
  Prepared p(example_deck("yig_noscan.inp"));
  RunState& d = p.d;
  ASSERT_TRUE(p.setup());
  // 8 8 2 of a = 12.38 with Ag: sin(theta) = 0.55942 sqrt(132) / (2 x 12.38) < 1.
  EXPECT_LT(d.primary.stlprim * d.beam.alam1, 1.0f);
  // 8 8 2 is forbidden in I a -3 d (hhl: 2h + l = 4n): |F| computed as practically 0.
  EXPECT_LT(d.primary.f, 0.001f);
  EXPECT_EQ(d.primary.phi, 0.0f);
  EXPECT_EQ(d.primary.phirad, 0.0f);

  // The zeros after 8 4 0 stand where the silicon decks give |F| and phase; with them the
  // structure factor is computed from the atoms.
  Prepared allowed(with_line(example_deck("yig_noscan.inp"), 18, " 8  4  0  0  0 -24.5  -23.5"));
  ASSERT_TRUE(allowed.setup());
  EXPECT_GT(allowed.d.primary.f, 0.001f);
  EXPECT_NEAR(allowed.d.primary.phi, allowed.d.primary.phirad * 57.29578f, 1e-4f);
  // A tube has a half-width for each of its two lines, where the synchrotron leaves both at 0.
  // Here it is 0.5 * 0.55942 * 0.00048, about 1.34e-4.
  EXPECT_FLOAT_EQ(d.beam.hw1, 0.5f * 0.55942f * 0.00048f);
  EXPECT_FLOAT_EQ(d.beam.hw2, 0.5f * 0.563811f * 0.00052f);
  // The band ends above the longer of the two lines, at about 0.56396, so that it covers both.
  EXPECT_FLOAT_EQ(d.beam.lammax, 0.563811f + d.beam.hw2);
}

TEST(RunPrimarySetup, LargeStructureFactorWritesTheProvisionalBox) {
  const std::string si = example_deck("si222ag2_noscan.inp");
  // An |F| of 2.5 lies above the limit of 2; the 1.5 used earlier leaves the output empty.
  Prepared p(with_line(si, 16, "2  2  2   2.5    0. 176.0   176.1"));
  ASSERT_TRUE(p.setup());
  const std::string stars(76, '*');
  // Two stars, 72 blanks and two stars match the 76 of the full rows.
  const std::string side = "**" + std::string(72, ' ') + "**";
  // The box as the system writes it, then what is provisional for this run (nnn = 8).
  const std::string box =
            "\n\n" + stars + "\n" + stars + "\n" + side + "\n" +
                "**    The structure factor of the primary reflection is larger than 2!    **\n"
                "**    This part of KORVA-xx is in work!                                   **\n"
                "**    Only provisional results are obtained!                              **\n"
                "**    Calculation without interference term, (nnn = 0) is recommended!    **\n" +
                side + "\n" + side + "\n" + stars + "\n" + stars + "\n\n\n";
  // Just the start is compared, as the notes on this run follow the box in the same output.
  EXPECT_EQ(p.out.text().substr(0, box.size()), box);
  EXPECT_NE(p.out.text().find("What is provisional: the interference term"), std::string::npos);
  EXPECT_NE(p.out.text().find("This run has nnn = 8"), std::string::npos);
  // The set-up also replaces the title read from the deck, so whatever prints the title later
  // carries the warning.
  EXPECT_EQ(p.d.title,
            "       P r o v i s i o n a l    output  of  KORVA-xx  for  F-prim > 2  !!!      ");
}

}  // namespace
}  // namespace korva::testing
