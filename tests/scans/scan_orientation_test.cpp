// A file's orientation against the deck: lattice and wavelength tolerances, the UB's 2 pi and its U.
#include <gtest/gtest.h>

#include <cmath>

#include "scans/scan_orientation.h"

using namespace korva::scans;

namespace {

// The psic UB of the reference notes (orthorhombic 8.094 4.988 6.071, with 2 pi), row-major.
constexpr std::array<double, 9> kPsicUb{-0.2392618672, 1.198330644, -0.002648198747, -0.7384726, -0.3882605276,
                                        -0.005057797345, -0.004221190899, 0.001168841303, 1.034934888};
// Lengths first, then angles in degrees. The lengths differ on purpose of the column-major case
// below: with a cubic cell the transpose of a scaled rotation is again a scaled rotation, so a
// swapped order would go unnoticed.
constexpr std::array<double, 6> kPsicCell{8.094, 4.988, 6.071, 90, 90, 90};

std::array<double, 9> transposed(const std::array<double, 9>& m) {
  return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

}  // namespace

TEST(ScanOrientation, UbAgainstTheCell) {
  const double k = 2 * M_PI / 5.4309;
  struct Case {
    const char* what;
    std::array<double, 9> ub;
    std::array<double, 6> cell;
    // A ratio of 0 means none is expected, so only the deviation from a rotation is tested.
    double ratio;
    bool rotation;
  };
  // Leaving out the 2 pi lowers the expected ratio from 6.283 to 1. That matrix also permutes the
  // axes cyclically, which is still a proper rotation. The hexagonal a* exceeds 1 / a by 1 / sin
  // 120 = 1.1547.
  const Case cases[] = {
      {"SPEC's 2 pi", {k, 0, 0, 0, k, 0, 0, 0, k}, {5.4309, 5.4309, 5.4309, 90, 90, 90}, 2 * M_PI, true},
      {"Busing-Levy without 2 pi", {0, 0, 1 / 5.4309, 1 / 5.4309, 0, 0, 0, 1 / 5.4309, 0},
       {5.4309, 5.4309, 5.4309, 90, 90, 90}, 1.0, true},
      {"psic of the notes", kPsicUb, kPsicCell, 2 * M_PI, true},
      {"psic read column-major", transposed(kPsicUb), kPsicCell, 0, false},
      {"hexagonal", {2 * M_PI / 3.25 * 1.1547005, 2 * M_PI / 3.25 * 0.5773503, 0, 0, 2 * M_PI / 3.25, 0, 0, 0,
                     2 * M_PI / 5.2}, {3.25, 3.25, 5.2, 90, 90, 120}, 2 * M_PI, true},
  };
  for (const Case& c : cases) {
    const auto check = check_ub(c.ub, c.cell);
    ASSERT_TRUE(check) << c.what;
    if (c.ratio > 0) EXPECT_NEAR(check->ratio, c.ratio, 1e-6 * c.ratio) << c.what;
    EXPECT_EQ(check->u_deviation < kLargestUDeviation, c.rotation) << c.what << " " << check->u_deviation;
  }
  EXPECT_FALSE(check_ub(kPsicUb, {8, 5, 6, 90, 90, 0}));  // no cell
  EXPECT_FALSE(check_ub({}, kPsicCell));                // no UB
}

TEST(ScanOrientation, DifferencesFromTheDeck) {
  ScanOrientation o;
  o.lattice = std::array<double, 6>{5.4309, 5.4309, 5.4309, 90, 90, 90};
  o.wavelength = 1.540559;
  // Float rounding moves 5.4309 by less than 1e-6, so an exact comparison with the file's doubles
  // would report a difference. The wavelength, 3e-6 off, must pass too; 4.4e-4 off, further down,
  // must not.
  const std::array<double, 6> deck{5.4309f, 5.4309f, 5.4309f, 90, 90, 90};  // the deck holds floats
  const OrientationMismatch same = compare_with_deck(o, deck, 1.540562f);
  EXPECT_FALSE(same.deck_lattice);
  EXPECT_FALSE(same.deck_wavelength);
  EXPECT_FALSE(same.ub_check);  // no UB, nothing to check
  const OrientationMismatch longer = compare_with_deck(o, {5.4315, 5.4309, 5.4309, 90, 90, 90}, 1.5410);
  ASSERT_TRUE(longer.deck_lattice);
  // The mismatch carries the deck's length, not the file's 5.4309.
  EXPECT_DOUBLE_EQ((*longer.deck_lattice)[0], 5.4315);
  EXPECT_TRUE(longer.deck_wavelength);
  EXPECT_TRUE(compare_with_deck(o, {5.4309, 5.4309, 5.4309, 90, 90, 90.01}, 1.540559).deck_lattice);
  // Without a lattice of its own the file's UB is checked against the deck's cell.
  o.lattice.reset();
  // The diagonal is 2 pi / 5.4309, so the deck's cell must give back a ratio of 2 pi.
  o.ub = std::array<double, 9>{1.156932609, 0, 0, 0, 1.156932609, 0, 0, 0, 1.156932609};
  const OrientationMismatch m = compare_with_deck(o, deck, 1.540559);
  ASSERT_TRUE(m.ub_check);
  EXPECT_FALSE(m.ub_check->file_lattice);
  EXPECT_NEAR(m.ub_check->ratio, 2 * M_PI, 1e-5);
}
