// The orientation of a SPEC scan from its #G lines: the fourc and psic layouts, parts left out,
// lines that are not numbers.
#include <gtest/gtest.h>

#include <string>

#include "scan_fixture.h"
#include "scans/spec_orientation.h"
#include "scans/spec_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

// A Si 0 0 4 Renninger scan by phi on a fourc, (0 0 4) on the phi axis, reference (1 0 0).
const std::string kFourcHeader =
    "#F si004_renninger.spec\n"
    "#E 1735900000\n"
    "#O0 Two Theta  Theta  Chi  Phi\n"
    "#o0 tth th chi phi\n"
    "\n"
    "#S 12  ascan  phi -10 10  200 1\n"  // line 6
    "#G0 4 0 0 1 0 0 0 0 0 0 0 0 50 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "#G1 5.4309 5.4309 5.4309 90 90 90 1.156932609 1.156932609 1.156932609 90 90 90 0 0 4 2 2 0 "
    "69.12864266 34.56432133 90 0 0 0 47.30188674 23.65094337 0 45 0 0 1.540559126 1.540559126\n"
    "#G3 1.156932609 5.760363123e-17 7.084169083e-17 -1.284453221e-16 1.156932609 1.232595164e-32 "
    "-1.416833817e-16 -7.084169083e-17 1.156932609\n"
    "#G4 0 0 4 1.540559126 -8.221336285 8.221336285 0 80 0 0 0 80 0 0 0 0 -180 -180 -180 -180 -180 -180 -180 "
    "-180 -180 0\n"
    "#Q 0 0 4\n"
    "#P0 69.1286 34.5643 90 -10\n"
    "#L Phi  Psi  Seconds  Detector\n"
    "-10 0.5 1 12345\n";

// A psic header (SPEC 2009 layout): or0 (0 0 4) and the reference (0.004 0.0008 1).
const std::string kPsicHeader =
    "#F psic.spec\n"
    "#o0 del eta chi phi nu mu\n"
    "#S 16  hklscan -0.000113467 -0.000113467 0.000280176 0.000280176 5.94001 6.94001 50 1\n"  // line 3
    "#G0 0 0 1 0.003991574459 0.0007565094145 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "#G1 8.094 4.988 6.071 90 90 90 0.7762769097 1.259660246 1.034950635 90 90 90 0 0 4 1 0 0 "
    "-0.0009 0.0008 -0.1244 175.2192 31.965 16.27375 0 0 0 0 0 0 0.835801 0.835801\n"
    "#G3 -0.2392618672 1.198330644 -0.002648198747 -0.7384726 -0.3882605276 -0.005057797345 "
    "-0.004221190899 0.001168841303 1.034934888\n"
    "#G4 -0.0001134668114 0.0002801762336 5.940014158 0.835801 23.95543252 24.31406748 0.2847499978 48.2695 "
    "0.07510498876 0.1793176371\n"
    "#L H  K  L  Psi  Detector\n"
    "0 0 5.94 0.5 10\n";

ScanReading read(const std::string& text) {
  ScanSetup s = scan_setup(1, "o.spec", 2, 2, 2, 0.0f, 1.0f, 2.0f, 2);
  TextLines lines(text);
  return read_spec_scan(s, lines.source);
}

}  // namespace

TEST(SpecOrientation, FourcHeaderOfTheNotes) {
  const ScanReading r = read(kFourcHeader);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(r.orientation);
  const ScanOrientation& o = *r.orientation;
  EXPECT_EQ(o.source, OrientationSource::SpecGeometry);
  EXPECT_EQ(o.geometry, SpecGeometry::Fourc);
  EXPECT_EQ(o.place, "scan 12 (line 6), #G0 line 7, #G1 line 8, #G3 line 9, #G4 line 10");
  ASSERT_TRUE(o.lattice);
  EXPECT_DOUBLE_EQ((*o.lattice)[0], 5.4309);
  EXPECT_DOUBLE_EQ((*o.lattice)[5], 90.0);
  ASSERT_TRUE(o.ub);
  EXPECT_DOUBLE_EQ((*o.ub)[0], 1.156932609);  // row-major: the diagonal at 0, 4, 8
  EXPECT_DOUBLE_EQ((*o.ub)[4], 1.156932609);
  EXPECT_DOUBLE_EQ((*o.ub)[3], -1.284453221e-16);
  ASSERT_TRUE(o.reference);
  EXPECT_EQ(*o.reference, (std::array<double, 3>{1, 0, 0}));
  ASSERT_TRUE(o.wavelength);
  EXPECT_DOUBLE_EQ(*o.wavelength, 1.540559126);
  ASSERT_TRUE(o.logged_azimuth);
  EXPECT_DOUBLE_EQ(*o.logged_azimuth, 80.0);  // #G4[7] of a fourc
  EXPECT_EQ(o.sense, PsiSense::Opposite);
  ASSERT_EQ(o.reflections.size(), 2u);
  EXPECT_EQ(o.reflections[0].hkl, (std::array<double, 3>{0, 0, 4}));
  EXPECT_DOUBLE_EQ(o.reflections[0].angles[0], 69.12864266);
  EXPECT_DOUBLE_EQ(o.reflections[0].angles[2], 90.0);
  EXPECT_EQ(o.reflections[1].hkl, (std::array<double, 3>{2, 2, 0}));
  EXPECT_DOUBLE_EQ(o.reflections[1].angles[3], 45.0);
  EXPECT_DOUBLE_EQ(o.reflections[1].wavelength, 1.540559126);
}

TEST(SpecOrientation, PsicHeaderTakesThePsiAtIndex8) {
  const ScanReading r = read(kPsicHeader);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(r.orientation);
  const ScanOrientation& o = *r.orientation;
  EXPECT_EQ(o.geometry, SpecGeometry::Psic);
  ASSERT_TRUE(o.reference);
  EXPECT_DOUBLE_EQ((*o.reference)[0], 0.003991574459);
  EXPECT_DOUBLE_EQ((*o.reference)[2], 1.0);
  ASSERT_TRUE(o.logged_azimuth);
  EXPECT_DOUBLE_EQ(*o.logged_azimuth, 0.07510498876);
  EXPECT_DOUBLE_EQ((*o.ub)[1], 1.198330644);
  EXPECT_DOUBLE_EQ((*o.lattice)[1], 4.988);
  EXPECT_DOUBLE_EQ(o.reflections[0].angles[5], 16.27375);
  EXPECT_EQ(o.place, "scan 16 (line 3), #G0 line 4, #G1 line 5, #G3 line 6, #G4 line 7");
}

TEST(SpecOrientation, GeometryByTheMnemonics) {
  struct Case {
    const char* mnemonics;
    SpecGeometry geometry;
  };
  const Case cases[] = {
      {"tth th chi phi", SpecGeometry::Fourc},         {"tth th chi phi slit1 slit2", SpecGeometry::Fourc},
      {"del th chi phi mu gam", SpecGeometry::Sixc},   {"del eta chi phi nu mu h1", SpecGeometry::Psic},
      {"th tth chi phi", SpecGeometry::Unknown},       {"", SpecGeometry::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(spec_geometry(c.mnemonics), c.geometry) << c.mnemonics;
}

TEST(SpecOrientation, PartsThatAreAbsentZeroOrNotNumbers) {
  // No #G lines (the files of today): no orientation and nothing reported.
  const std::string plain = "#S 1  ascan  Psi 0 1 2 1\n#L Psi  Detector\n0 10\n0.5 20\n";
  EXPECT_FALSE(read(plain).orientation);
  // All zero: SPEC's defaults before an orientation is set.
  const std::string zeros = "#S 1  ascan  Psi 0 1 2 1\n#G0 0 0 0 0 0 0\n#G1 0 0 0 0 0 0\n#G3 0 0 0 0 0 0 0 0 0\n"
                            "#L Psi  Detector\n0 10\n";
  EXPECT_FALSE(read(zeros).orientation);
  // A UB that is not numbers is passed over with a note; the lattice still counts. The
  // mnemonics of no known geometry leave the logged azimuth out.
  const std::string bad = "#o0 a b c d\n#S 1  ascan  Psi 0 1 2 1\n#G1 5 5 5 90 90 120\n#G3 1 2 x 4 5 6 7 8 9\n"
                          "#G4 0 0 1 1.5 1 1 0 33 44\n#L Psi  Detector\n0 10\n";
  const ScanReading r = read(bad);
  ASSERT_EQ(r.error, "");
  ASSERT_TRUE(r.orientation);
  EXPECT_FALSE(r.orientation->ub);
  EXPECT_DOUBLE_EQ((*r.orientation->lattice)[5], 120.0);
  EXPECT_DOUBLE_EQ(*r.orientation->wavelength, 1.5);
  EXPECT_FALSE(r.orientation->logged_azimuth);
  ASSERT_EQ(r.warnings.size(), 2u);  // the other: the scan holds fewer points than its command
  EXPECT_EQ(r.warnings[1].line, 4);
  EXPECT_EQ(r.warnings[1].detail, "#G3 of scan 1 is not numbers, passed over");
  // A lattice with a length of 0 or an angle of 180 is no lattice; NaN is not a number.
  EXPECT_FALSE(read("#S 1  x\n#G1 5 0 5 90 90 90\n#L Psi  Detector\n0 1\n").orientation);
  EXPECT_FALSE(read("#S 1  x\n#G1 5 5 5 90 180 90\n#L Psi  Detector\n0 1\n").orientation);
  EXPECT_FALSE(read("#S 1  x\n#G0 0 0 0 nan 0 1\n#L Psi  Detector\n0 1\n").orientation);
}

TEST(SpecOrientation, EachScanHasItsOwnLinesAndTheMnemonicsInForce) {
  const std::string two = "#o0 tth th chi phi\n#S 1  x\n#G0 0 0 0 1 1 0\n#L Psi  Detector\n0 1\n\n"
                          "#o0 del eta chi phi nu mu\n#S 2  y\n#G0 0 0 0 0 0 1\n#L Psi  Detector\n0 1\n";
  ScanSetup s = scan_setup(1, "o.spec", 2, 2, 2, 0.0f, 1.0f, 2.0f, 2);
  for (const auto& [selector, geometry, l] :
       {std::tuple{"1", SpecGeometry::Fourc, 0.0}, std::tuple{"2", SpecGeometry::Psic, 1.0}}) {
    s.selector = selector;
    TextLines lines(two);
    const ScanReading r = read_spec_scan(s, lines.source);
    ASSERT_TRUE(r.orientation) << selector;
    EXPECT_EQ(r.orientation->geometry, geometry);
    EXPECT_EQ((*r.orientation->reference)[2], l);
  }
}
