// The decks made from examples/cif/yig.cif and si.cif run to the same structure factors,
// F000, density, absorption, event counts and event list as the example decks.
#include <gtest/gtest.h>

#include "cif/from_cif.h"
#include "cif_fixture.h"

namespace korva::cif {
namespace {

namespace fs = std::filesystem;
using korva::testing::example_deck;
using korva::testing::run_deck;
using korva::testing::slurp;
using korva::testing::split_lines;
using korva::testing::join_lines;

// The report from the lattice block on, without what tells how the deck wrote the crystal
// (the atom list), the clock lines and the measured scan's psi interval.
std::vector<std::string> computed_lines(const std::string& report) {
  std::vector<std::string> out;
  bool started = false, in_atoms = false;
  for (const std::string& line : split_lines(report)) {
    if (line.find("Lattice constants input by the user") != std::string::npos) started = true;
    if (!started) continue;
    if (line.find("Atomic position and temperature parameters") != std::string::npos) in_atoms = true;
    if (line.find(" Density") == 0) in_atoms = false;
    if (in_atoms || line.find("CPU-time") != std::string::npos || line.find("in the psi-interval") != std::string::npos)
      continue;
    out.push_back(line);
  }
  return out;
}

std::string converted_deck(const char* cif, std::array<int, 3> hkl, const std::string& radiation, double psia,
                           double psie, double steps, const fs::path& dir) {
  FromCifRequest r;
  r.cif_path = (fs::path(KORVA_SOURCE_DIR) / "examples" / "cif" / cif).string();
  r.deck_path = (dir / "converted.inp").string();
  r.settings.hkl = hkl;
  r.settings.radiation = *parse_radiation(radiation);
  r.settings.psi_from = psia;
  r.settings.psi_to = psie;
  r.settings.steps_per_degree = steps;
  r.settings.threshold = 1.0;  // counts per second, as the example decks have it
  r.settings.relative_threshold = false;
  from_cif(r);
  return slurp(r.deck_path);
}

TEST(ExampleComparison, YigCifRunsLikeTheExampleDeck) {
  const fs::path dir = korva::testing::test_dir();
  const std::string converted = converted_deck("yig.cif", {8, 8, 2}, "Ag", -66, 16, 50, dir);
  // The example deck rounds 1/6 (Fe on 16a) to 0.16667; F000 then differs in its last digit.
  std::string example = example_deck("yig_noscan.inp");
  example.replace(example.find("0.16667"), 7, "0.16666667");
  const auto ours = run_deck(converted, dir);
  const auto theirs = run_deck(example, dir);
  ASSERT_LE(ours.ios, 0) << ours.report;
  ASSERT_LE(theirs.ios, 0);
  const auto a = computed_lines(ours.report), b = computed_lines(theirs.report);
  EXPECT_GT(a.size(), 50u);
  EXPECT_EQ(join_lines(a), join_lines(b));
}

TEST(ExampleComparison, SiliconCifRunsLikeTheExampleDeck) {
  const fs::path dir = korva::testing::test_dir();
  auto deck = split_lines(converted_deck("si.cif", {2, 2, 2}, "sync:0.5612:5.43:1,1,1:58.19", 176, 179, 1000, dir));
  const auto example = split_lines(example_deck("si222ag2_noscan.inp"));
  // What a CIF cannot say comes from the example deck: its crystal and block size, the
  // interference term, the valence-silicon table with its measured f' and f'', and the
  // measured structure factor of the primary reflection (so the radiation line without the
  // word xraylib the converter writes for synchrotron radiation).
  ASSERT_EQ(deck.size(), 11u);
  deck[3] = example[3];
  deck[4] = example[4];
  deck[5] = example[5];
  deck[7] = example[7];
  deck[10] = example.back();
  const auto ours = run_deck(join_lines(deck), dir);
  const auto theirs = run_deck(join_lines(example), dir);
  ASSERT_LE(ours.ios, 0) << ours.report;
  const auto a = computed_lines(ours.report), b = computed_lines(theirs.report);
  EXPECT_GT(a.size(), 50u);
  EXPECT_EQ(join_lines(a), join_lines(b));
}

}  // namespace
}  // namespace korva::cif
