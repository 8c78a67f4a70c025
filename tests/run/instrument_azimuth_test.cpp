// The instrument's azimuth frame of a scan file's orientation, on the reference notes' worked numbers.
#include <gtest/gtest.h>

#include "run/instrument_azimuth.h"
#include "scans/spec_scan.h"
#include "../scans/scan_fixture.h"

using namespace korva;

namespace {

// The fourc Si 0 0 4 header of the notes: UB = (2 pi / 5.4309) I, reference (1 0 0), (0 0 4) on
// the phi axis at tth 69.12864266, th 34.56432133, chi 90.
constexpr double kTwoPiOverA = 1.156932609;
const std::array<double, 9> kUb{kTwoPiOverA, 0, 0, 0, kTwoPiOverA, 0, 0, 0, kTwoPiOverA};

scans::ScanOrientation spec_fourc() {
  scans::ScanOrientation o;
  o.geometry = scans::SpecGeometry::Fourc;
  o.ub = kUb;
  o.reference = std::array<double, 3>{1, 0, 0};
  o.sense = scans::PsiSense::Opposite;
  return o;
}

}  // namespace

TEST(InstrumentAzimuth, SpecCountsPsiTheOtherWay) {
  const InstrumentAzimuth f = instrument_azimuth(spec_fourc());
  ASSERT_TRUE(f.reference);
  EXPECT_EQ(*f.reference, (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(f.sense, -1);
  EXPECT_EQ(f.offset, 0.0);
  // Si 0 0 4, reference (1 0 0): the three-beam points of (1 1 3) and (-1 -1 3) at You's psi
  // +38.0047, -128.0047, +51.9953, -141.9953 are at the negatives in SPEC's psi.
  for (const double psi : {38.0047, -128.0047, 51.9953, -141.9953}) {
    EXPECT_NEAR(instrument_psi(f, psi), -psi, 1e-12);
    EXPECT_NEAR(you_psi(f, instrument_psi(f, psi)), psi, 1e-12);
  }
  // You's own frame (diffcalc, hkl; a NeXus file) keeps psi; an offset shifts it, wrapped.
  scans::ScanOrientation nexus;
  nexus.source = scans::OrientationSource::NexusSample;
  nexus.offset = 170.0;
  const InstrumentAzimuth g = instrument_azimuth(nexus);
  EXPECT_FALSE(g.reference);
  EXPECT_EQ(g.sense, 1);
  EXPECT_NEAR(instrument_psi(g, 38.0047), -151.9953, 1e-9);
  EXPECT_NEAR(you_psi(g, -151.9953), 38.0047, 1e-9);
}

TEST(InstrumentAzimuth, FourcPositionsOfTheNotesGiveTheLoggedAzimuth) {
  // phi = -10, -5, 0, 5, 10: SPEC's AZIMUTH 80, 85, 90, 95, 100 and You's psi the negatives.
  const InstrumentAzimuth f = instrument_azimuth(spec_fourc());
  for (const double phi : {-10.0, -5.0, 0.0, 5.0, 10.0}) {
    const auto psi = fourc_you_psi(kUb, {1, 0, 0}, {69.12864266, 34.56432133, 90.0, phi});
    ASSERT_TRUE(psi) << phi;
    EXPECT_NEAR(*psi, -(90.0 + phi), 1e-6) << phi;
    EXPECT_NEAR(instrument_psi(f, *psi), 90.0 + phi, 1e-6) << phi;
  }
  // The reference along Q has no azimuth; nor has a reference of 0.
  EXPECT_FALSE(fourc_you_psi(kUb, {0, 0, 1}, {69.12864266, 34.56432133, 90.0, 0.0}));
  EXPECT_FALSE(fourc_you_psi(kUb, {0, 0, 0}, {69.12864266, 34.56432133, 90.0, 0.0}));
}

TEST(InstrumentAzimuth, StartPsiOfTheNotesFourcHeader) {
  // The header as logged: the start angles of #P0 (4 decimals) in the order of the mnemonics.
  const std::string header =
      "#o0 tth th chi phi\n"
      "#S 12  ascan  phi -10 10  200 1\n"
      "#G0 4 0 0 1 0 0 0 0 0 0 0 0 50 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "#G3 1.156932609 0 0 0 1.156932609 0 0 0 1.156932609\n"
      "#G4 0 0 4 1.540559126 -8.221336285 8.221336285 0 80 0 0 0 80\n"
      "#P0 69.1286 34.5643 90 -10\n"
      "#L Phi  Psi  Detector\n-10 80 1\n";
  scans::ScanSetup setup;
  setup.grid = {0.0f, 1.0f, 1.0f, 1};
  korva::testing::TextLines lines(header);
  const scans::ScanReading r = scans::read_spec_scan(setup, lines.source);
  ASSERT_TRUE(r.orientation);
  ASSERT_TRUE(r.orientation->fourc_start);
  EXPECT_EQ(*r.orientation->fourc_start, (std::array<double, 4>{69.1286, 34.5643, 90, -10}));
  const auto psi = start_psi(*r.orientation);
  ASSERT_TRUE(psi);
  EXPECT_NEAR(*psi, 80.0, 1e-3);  // the logged AZIMUTH
  // Without start angles, or in another geometry, there is nothing to compute.
  scans::ScanOrientation o = *r.orientation;
  o.fourc_start.reset();
  EXPECT_FALSE(start_psi(o));
  o = *r.orientation;
  o.geometry = scans::SpecGeometry::Psic;
  EXPECT_FALSE(start_psi(o));
}
