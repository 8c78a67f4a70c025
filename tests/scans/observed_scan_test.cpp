// Observed-scan files, the choice of the reader and the opening of the measured-scan unit.
#include <gtest/gtest.h>

#include "scan_fixture.h"
#include "scans/measured_scan.h"
#include "scans/observed_scan.h"
#include "textio/read.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

ScanReading read_text(const ScanSetup& setup, const std::string& text, const FakeCrystal& crystal = {}) {
  TextLines scan(text), deck("");
  return read_measured_scan(setup, reference_constants(), crystal.functions(), scan.source, deck.source);
}

}  // namespace

TEST(ScanChoice, ReaderByRadiationKindLayoutByExactExtension) {
  struct Case {
    int radkind;
    const char* name;
    ScanReader reader;
    ScanFormat format;
  } cases[] = {
      {0, "yig.obs", ScanReader::Cad4, ScanFormat::Observed},
      {0, "yig.OBS", ScanReader::Cad4, ScanFormat::Cad4},
      {0, "yig.dat", ScanReader::Cad4, ScanFormat::Cad4},
      {1, "../scans/si.obs", ScanReader::Hasylab, ScanFormat::Observed},
      {1, "si222ag2.dat", ScanReader::Hasylab, ScanFormat::Hasylab},
      {2, "si.obs", ScanReader::Hasylab, ScanFormat::Observed},
      {2, "si222ag2.dat", ScanReader::Hasylab, ScanFormat::Hasylab},
      {3, "si.dat", ScanReader::None, ScanFormat::Cad4},
      {0, "obs", ScanReader::Cad4, ScanFormat::Observed},
      {0, "bs", ScanReader::Cad4, ScanFormat::Cad4},
  };
  for (const auto& c : cases) {
    std::string name72 = korva::textio::fixed_text(c.name, 72);
    const ScanChoice choice = choose_scan_reader(c.radkind, name72);
    EXPECT_EQ(choice.reader, c.reader) << c.name;
    EXPECT_EQ(choice.format, c.format) << c.name;
  }
  EXPECT_EQ(scanext(korva::textio::fixed_text("a.obs", 72)), "obs");
}

TEST(MeasuredScanUnit, OpensOnlyExistingFiles) {
  korva::textio::UnitTable units;
  EXPECT_EQ(open_measured_scan(units, korva::textio::fixed_text(data_path("yig882_tube.obs"), 200)), 0);
  EXPECT_TRUE(units.is_open(kMeasuredScanUnit));
  EXPECT_GT(open_measured_scan(units, data_path("no_such_scan.obs")), 0);
  EXPECT_GT(open_measured_scan(units, std::string(72, ' ')), 0);
}

TEST(ObservedScan, TubeRecordsStepsAndReferences) {
  // psia 10, psie 11, zsw 2: steps at 10.0, 10.5, 11.0.
  const ScanSetup setup = scan_setup(0, "yig882_tube.obs", 8, 8, 2, 10.0f, 11.0f, 2.0f, 2);
  FakeCrystal crystal;
  crystal.f[{1, 1, 0}] = 1.5f;
  DataFile scan("yig882_tube.obs");
  TextLines deck("");
  const ScanReading r =
      read_measured_scan(setup, reference_constants(), crystal.functions(), scan.source, deck.source);
  EXPECT_EQ(r.choice.reader, ScanReader::Cad4);
  EXPECT_EQ(r.choice.format, ScanFormat::Observed);
  // psia itself is step 0, 10.25 goes to step 1 (half away from zero) and is replaced by
  // the later 10.5 record, psie itself is the last step; 9.99 and 11.01 are skipped, and
  // the record with a broken psi (the last, line 9) contributes nothing: had it been read
  // with the values of the record before, step 1 would hold 7.
  ASSERT_EQ(r.aintm.size(), 3u);
  EXPECT_FLOAT_EQ(r.aintm[0], 500.0f);
  EXPECT_FLOAT_EQ(r.aintm[1], 420.0f);
  EXPECT_FLOAT_EQ(r.aintm[2], 450.0f);
  EXPECT_FLOAT_EQ(r.Iminobs, 400.0f);  // the smallest value ever stored
  EXPECT_EQ(r.havescan, 1);
  EXPECT_FALSE(r.missing_scan);
  EXPECT_EQ(r.backgr, 0.0f);
  ASSERT_EQ(r.references.size(), 2u);  // both listed, in reading order
  EXPECT_EQ(r.references[0].h, 4);
  EXPECT_EQ(r.references[1].h, 1);
  EXPECT_EQ(r.nref, 1);  // F = 1.5 does not count on a tube
  EXPECT_FLOAT_EQ(r.i0sum, r.references[0].contribution);
  EXPECT_EQ(r.file, "yig882_tube.obs");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].line, 9);
  EXPECT_EQ(r.warnings[0].problem, ScanProblem::UnreadableRecord);
  EXPECT_EQ(r.warnings[0].position, 2u);  // after both references
}

TEST(ObservedScan, RecordsThatCannotBeUsedAreSkippedWithTheirLine) {
  const ScanSetup setup = scan_setup(0, "refs.obs", 8, 8, 2, 10.0f, 11.0f, 2.0f, 2);
  // Line 2 is not numbers, line 4 a bad reference; line 6 holds a record that the end of the
  // file cuts short (five of six values). The blank lines give nothing and no warning.
  const ScanReading r = read_text(setup,
                                  "8 8 2 12.3 10.0 500.\n8 8 2 12.3 10.5 abc\n\n4 0 0 x 0. 988.8\n"
                                  "4 0 0 10. 0. 988.8\n8 8 2 12.3 11.0\n\n");
  EXPECT_FLOAT_EQ(r.aintm[0], 500.0f);
  EXPECT_EQ(r.aintm[1], kNoValue);  // not 500 from the record before
  EXPECT_EQ(r.aintm[2], kNoValue);
  ASSERT_EQ(r.references.size(), 1u);
  ASSERT_EQ(r.warnings.size(), 3u);
  const std::tuple<int, ScanProblem, std::size_t> expected[] = {
      {2, ScanProblem::UnreadableRecord, 0}, {4, ScanProblem::UnreadableRecord, 0},
      {6, ScanProblem::IncompleteRecord, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.warnings[i].line, std::get<0>(expected[i])) << i;
    EXPECT_EQ(r.warnings[i].problem, std::get<1>(expected[i])) << i;
    EXPECT_EQ(r.warnings[i].position, std::get<2>(expected[i])) << i;
  }
  EXPECT_TRUE(read_text(setup, "8 8 2 12.3 10.0 500.\n\n   \n").warnings.empty());
}

TEST(ObservedScan, SynchrotronRecordsCarryThePolarisationRatio) {
  const ScanSetup setup = scan_setup(1, "si222_sync.obs", 2, 2, 2, 176.0f, 179.0f, 1000.0f, 3000);
  DataFile scan("si222_sync.obs");
  TextLines deck("999 0 0\n");
  const ScanReading r =
      read_measured_scan(setup, reference_constants(), FakeCrystal{}.functions(), scan.source, deck.source);
  EXPECT_EQ(r.choice.reader, ScanReader::Hasylab);
  ASSERT_EQ(r.aintm.size(), 3001u);
  EXPECT_FLOAT_EQ(r.aintm[0], 17.778f);
  EXPECT_FLOAT_EQ(r.aintm[2], 17.660f);
  EXPECT_FLOAT_EQ(r.aintm[6], 18.015f);
  EXPECT_EQ(r.aintm[1], kNoValue);
  EXPECT_FLOAT_EQ(r.Iminobs, 17.660f);
  ASSERT_EQ(r.references.size(), 3u);
  EXPECT_EQ(r.nref, 3);
  // P enters the polarisation factor: P = 1 gives p = 1, P = 0.9 less.
  EXPECT_FLOAT_EQ(r.references[0].pol, 1.0f);
  EXPECT_LT(r.references[2].pol, 1.0f);
}

TEST(ObservedScan, OnlyReferencesOrNothing) {
  const ScanSetup setup = scan_setup(0, "refs.obs", 8, 8, 2, 10.0f, 11.0f, 2.0f, 2);
  const ScanReading refs = read_text(setup, "4 0 0 10. 0. 988.8\n8 8 2 12.3 20. 5.\n");
  EXPECT_TRUE(refs.missing_scan);
  EXPECT_EQ(refs.havescan, 0);
  EXPECT_EQ(refs.nref, 1);  // the scale still comes from the references
  EXPECT_FLOAT_EQ(refs.Iminobs, 1.0e6f);

  const ScanReading empty = read_text(setup, "");
  EXPECT_TRUE(empty.missing_scan);
  EXPECT_EQ(empty.havescan, 0);
  EXPECT_EQ(empty.nref, 0);
  EXPECT_TRUE(empty.references.empty());
}

TEST(ObservedScan, RadiationKindTwoUsesTheSynchrotronReader) {
  const ScanSetup setup = scan_setup(2, "si.obs", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30);
  const ScanReading r = read_text(setup, "2 2 2 10.3 176. 17.7 1.\n1 1 1 5.1 0. 5130. 1.\n");
  EXPECT_EQ(r.choice.reader, ScanReader::Hasylab);
  EXPECT_EQ(r.aintm.size(), 31u);
  EXPECT_FLOAT_EQ(r.aintm[0], 17.7f);
  EXPECT_EQ(r.nref, 1);
  EXPECT_FLOAT_EQ(r.references[0].pol, 1.0f);  // the synchrotron formula, P = 1
  EXPECT_FALSE(r.missing_scan);
  EXPECT_EQ(r.havescan, 1);
}

TEST(ObservedScan, SiliconExampleFile) {
  // Psi range and steps of examples/si222ag2.inp: 176 to 179 at 1000 steps per degree.
  const ScanSetup setup = scan_setup(1, "si222ag2.obs", 2, 2, 2, 176.0f, 179.0f, 1000.0f, 3000);
  std::ifstream file(std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2.obs");
  korva::textio::StreamSource scan(file);
  TextLines deck("");
  const ScanReading r =
      read_measured_scan(setup, reference_constants(), FakeCrystal{}.functions(), scan, deck.source);
  int stored = 0;
  for (float v : r.aintm) stored += v < kNoValue;
  EXPECT_EQ(stored, 301);  // one record every 0.01 degrees, 176.00 and 179.00 included
  EXPECT_LT(r.aintm[3000], kNoValue);
  EXPECT_EQ(r.nref, 12);
  EXPECT_FALSE(r.missing_scan);
}
