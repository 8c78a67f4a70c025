// The registry of scan readers: which reader each file and set-up gets, and that reading only parses.
#include <gtest/gtest.h>

#include <string>

#include "scan_fixture.h"
#include "scans/reading_completion.h"
#include "scans/scan_readers.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

// The name reaches the registry padded with blanks to 72 characters, so the extension has to be
// found in front of the padding. A null entry, meaning that no reader fits, becomes "none" and can
// stand in the table like a reader's name.
std::string chosen(int radkind, const std::string& name, const std::string& selector, std::string_view head) {
  ScanSetup s = scan_setup(radkind, name, 2, 2, 2, 0.0f, 1.0f, 2.0f, 2);
  s.selector = selector;
  const ScanReaderEntry* e = choose_reader({s, head});
  return e == nullptr ? "none" : std::string(e->name);
}

}  // namespace

TEST(ScanRegistry, ChoosesByContentThenByKindAndExtension) {
  // The length counts the eight bytes up to the last line feed and the five of " rest".
  const std::string hdf5("\x89HDF\r\n\x1a\n rest", 13);
  const std::string spec = "#F x.spec\n#S 1 ascan\n";
  struct Case {
    int radkind;
    const char* name;
    const char* selector;
    std::string head;
    const char* reader;
  };
  // SPEC content wins over the extension: "a.dat" goes to SPEC with that head but to CAD4 or
  // HASYLAB with an empty one, where the radiation kind decides.
  const Case cases[] = {
      {0, "a.nxs", "", hdf5, "NeXus"},          {2, "a.h5", "/entry", hdf5, "NeXus"},
      {1, "a.spec", "3", spec, "SPEC"},         {0, "a.dat", "", spec, "SPEC"},
      {0, "a.obs", "", "1 1 1 5 176 10\n", "observed scan"},
      {2, "a.obs", "", "", "observed scan"},    {0, "a.dat", "", "", "CAD4"},
      {1, "a.dat", "", "", "HASYLAB"},          {2, "a.dat", "", "", "HASYLAB"},
      {3, "a.dat", "", "", "none"},             {3, "a.obs", "", "", "none"},
      {0, "a.dat", "2", "", "none"},            // a selector needs a file that holds scans
      {0, "a.OBS", "", "", "CAD4"},             // the extension is exact
  };
  for (const Case& c : cases)
    EXPECT_EQ(chosen(c.radkind, c.name, c.selector, c.head), c.reader) << c.name << " kind " << c.radkind;
}

TEST(ScanRegistry, EveryReaderHasANameAndBothFunctions) {
  // An empty registry would let the loop below pass without checking anything.
  ASSERT_FALSE(scan_readers().empty());
  for (const ScanReaderEntry& e : scan_readers()) {
    EXPECT_FALSE(e.name.empty());
    EXPECT_NE(e.sniff, nullptr) << e.name;
    EXPECT_NE(e.read, nullptr) << e.name;
  }
}

TEST(ScanRegistry, ReadersLeaveTheEstimatesAndTheBackgroundToCompletion) {
  // Two CAD4-like observed records: a primary step and one reference reflection.
  ScanSetup s = scan_setup(0, "a.obs", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30);
  TextLines scan("2 2 2 10.3 176.0 55.\n1 1 1 5.1 0 1000.\n"), deck("");
  const std::string no_file;
  // The record with the scan's own indices 2 2 2 is a step; 1 1 1 is another reflection and stays
  // a raw intensity until completion turns it into a reference.
  ScanReading r = read_with_registry({s, no_file, scan.source, deck.source}, {});
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.reflections.size(), 1u);
  EXPECT_FLOAT_EQ(r.reflections[0].intensity, 1000.0f);
  EXPECT_TRUE(r.references.empty());
  EXPECT_EQ(r.nref, 0);
  complete_reading(r, reference_constants(), FakeCrystal{}.functions());
  ASSERT_EQ(r.references.size(), 1u);
  // The expected count follows the reference's own flag, so the test does not depend on the rule
  // for counting.
  EXPECT_EQ(r.nref, r.references[0].counted ? 1 : 0);
  // The selector error names the file without the selector.
  s.dname2 = "  a.dat#2";
  s.dname2.resize(72, ' ');
  s.selector = "2";
  const ScanReading refused = read_with_registry({s, no_file, scan.source, deck.source}, {});
  EXPECT_EQ(refused.file, "a.dat");
  EXPECT_EQ(refused.error, "a selector \"#2\" needs a SPEC or NeXus file");
}

TEST(ScanRegistry, BackgroundOfTheEndPoints) {
  ScanReading r;
  EXPECT_EQ(end_point_background(r), 0.0f);
  r.Iminobs = 100.0f;
  r.end_point_steps = 10.0f;
  // Each end is averaged over the entries: (1 + 2) / 2 = 1.5 and (3 + 5) / 2 = 4, then multiplied
  // by the 10 steps. Averaging within an entry would give 2 and 3.5, hence 20.
  r.end_points = {{1.0f, 3.0f}, {2.0f, 5.0f}};  // means 1.5 and 4 -> 15 and 40; smallest 15
  EXPECT_FLOAT_EQ(end_point_background(r), 15.0f);
  r.Iminobs = 12.0f;  // never above the smallest stored value
  EXPECT_FLOAT_EQ(end_point_background(r), 12.0f);
  // The smaller product is -1 * 10 = -10, which is raised to 0.
  r.end_points = {{-1.0f, 3.0f}};  // never below 0
  EXPECT_EQ(end_point_background(r), 0.0f);
}
