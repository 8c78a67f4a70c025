// What from-cif says about the physics of the deck it writes: a primary forbidden by the
// structure, one line for one wavelength, and where f', f'' come from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cif/cif_error.h"
#include "cif/from_cif.h"
#include "cif_fixture.h"

namespace korva::cif::testing {
namespace {

// Turns a CIF, a reflection and a radiation text into deck text, then checks single lines of that
// text and the warnings and notes returned with it. Two tests also pass the text to the program's
// deck reader, so the radiation line must be readable and not just look right. CIF names are
// looked up in examples/cif first and then in tests/cif/data, so a shipped file wins over a test
// file of the same name.
std::string cif_path(const std::string& name) {
  const fs::path shipped = fs::path(KORVA_SOURCE_DIR) / "examples" / "cif" / name;
  if (fs::exists(shipped)) return shipped.string();
  return (fs::path(KORVA_SOURCE_DIR) / "tests" / "cif" / "data" / name).string();
}

// Settings not named here keep their defaults, which the threshold test relies on. The radiation
// text must be one parse_radiation accepts, because its result is dereferenced directly.
DeckFromCif made(const std::string& cif, std::array<int, 3> hkl, const std::string& radiation,
                 DispersionSource dispersion = DispersionSource::Automatic) {
  FromCifRequest r;
  r.cif_path = cif_path(cif);
  r.deck_path = "made.inp";
  r.settings.hkl = hkl;
  r.settings.radiation = *parse_radiation(radiation);
  r.settings.dispersion = dispersion;
  return deck_text_from_cif(r);
}

std::string joined(const std::vector<std::string>& texts) {
  std::string s;
  for (const auto& t : texts) s += t + "\n";
  return s;
}

// The index counts from 0, so 3 is the radiation line. A deck that is too short makes at() throw,
// which fails the test.
std::string deck_line(const std::string& text, std::size_t index) { return korva::testing::split_lines(text).at(index); }

struct ForbiddenCase {
  const char* name;
  const char* cif;
  std::array<int, 3> hkl;
  const char* warning;  // part of the warning; nullptr: no forbidden warning
};

class PrimaryForbidden : public ::testing::TestWithParam<ForbiddenCase> {};

// With no expected text, the word "forbidden" may not occur in any warning; otherwise the given
// part must occur in the joined warnings.
TEST_P(PrimaryForbidden, WarnedOfByTheGroupOrTheStructure) {
  const ForbiddenCase& c = GetParam();
  const std::string warnings = joined(made(c.cif, c.hkl, "Cu").warnings);
  if (c.warning == nullptr)
    EXPECT_EQ(warnings.find("forbidden"), std::string::npos) << warnings;
  else
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
}

// In silicon the atoms a quarter diagonal apart differ in phase by (h+k+l)/4 turns: 2 2 2 gives
// 1.5 and 4 4 2 gives 2.5, so they cancel although the space group allows the reflection. GaAs 2 0
// 0 gives 0.5, but Ga and As scatter differently and a weak F remains, so no warning is due.
INSTANTIATE_TEST_SUITE_P(
    Cif, PrimaryForbidden,
    ::testing::Values(ForbiddenCase{"Silicon222", "si.cif", {2, 2, 2}, "2 2 2 is forbidden by the structure: |F| 0.00"},
                      ForbiddenCase{"Silicon111", "si.cif", {1, 1, 1}, nullptr},
                      ForbiddenCase{"Silicon442", "si.cif", {4, 4, 2}, "forbidden by the structure"},
                      ForbiddenCase{"Yig882", "yig.cif", {8, 8, 2}, "8 8 2 is forbidden in the space group"},
                      ForbiddenCase{"Yig444", "yig.cif", {4, 4, 4}, nullptr},
                      ForbiddenCase{"Hematite003", "hematite.cif", {0, 0, 3}, "0 0 3 is forbidden in the space group"},
                      ForbiddenCase{"Hematite006", "hematite.cif", {0, 0, 6}, nullptr},
                      ForbiddenCase{"GaAs200", "gaas.cif", {2, 0, 0}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CifRadiationLine, OneExplicitWavelengthIsOneTriple) {
  const DeckFromCif d = made("si.cif", {1, 1, 1}, "1.19");
  EXPECT_EQ(deck_line(d.text, 3), "1.19 0.0003 1. xraylib");
  const auto read = read_deck(d.text, fs::temp_directory_path());
  ASSERT_TRUE(read);
  // One triple must mean one pass; a tube name could stand for several lines.
  EXPECT_EQ(read->beam.passes(), 1);
  EXPECT_TRUE(read->xraylib_dispersion);
  // A whole number keeps its decimal point: "1" is written as "1.".
  EXPECT_EQ(deck_line(made("si.cif", {1, 1, 1}, "1").text, 3), "1. 0.0003 1. xraylib");
}

TEST(CifDispersion, XraylibForSynchrotronAndWavelengthsTablesForTubes) {
  const DeckFromCif tube = made("gaas.cif", {2, 0, 0}, "Cu");
  EXPECT_EQ(deck_line(tube.text, 3), "Cu");
  const DeckFromCif sync = made("gaas.cif", {2, 0, 0}, "sync:1.2:5.43:1,1,1:58.19");
  EXPECT_EQ(deck_line(sync.text, 3), "1 1.2  5.43 1 1 1 58.19 xraylib");
  // The energy follows from the wavelength: 12.3984 / 1.2 = 10.332 keV.
  EXPECT_NE(joined(sync.notes).find("f', f'' and absorption are taken from xraylib at 1.2000 A (10.332 keV)"),
            std::string::npos)
      << joined(sync.notes);
  // Chosen: the nearest tube line's table, marked with its wavelength; or none at all.
  const DeckFromCif tables = made("gaas.cif", {2, 0, 0}, "1.2", DispersionSource::Tables);
  EXPECT_EQ(deck_line(tables.text, 3), "1.2 0.0003 1. dispersion-at=1.540598");
  EXPECT_EQ(deck_line(tables.text, 7).substr(0, 4), "Ga  ");
  // After the four-character name, twenty blanks would be an entry with no values filled in.
  EXPECT_NE(deck_line(tables.text, 7).substr(4), std::string(20, ' '));
  EXPECT_NE(joined(tables.warnings).find("Cu K-alpha (1.5406 A), not for 1.2000 A"), std::string::npos);
  const auto read = read_deck(tables.text, fs::temp_directory_path());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->status.warnings().size(), 1u);  // the run says the tables belong to another wavelength
  const DeckFromCif none = made("gaas.cif", {2, 0, 0}, "1.2", DispersionSource::None);
  // With None the line ends after the triple, with neither xraylib nor a dispersion-at mark.
  EXPECT_EQ(deck_line(none.text, 3), "1.2 0.0003 1.");
  EXPECT_NE(joined(none.warnings).find("f' = f'' = 0"), std::string::npos);
  // An unknown word gives no value and does not fall back to Automatic.
  EXPECT_EQ(parse_dispersion("xrl"), std::nullopt);
}

// made sets no scan or threshold, so this line shows the defaults: -180 to 180 degrees at 50 steps
// per degree is 18000 steps, with a threshold of 0.05 marked relative.
TEST(CifThreshold, RelativeByDefault) {
  const DeckFromCif d = made("yig.cif", {8, 8, 2}, "Ag");
  EXPECT_EQ(deck_line(d.text, 5), "-180.  180.  50.  0  0.05  0.  relative");
}

}  // namespace
}  // namespace korva::cif::testing
