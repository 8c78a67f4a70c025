// Every reader over awkward files: Windows line ends, very long lines, files cut short, empty files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "scan_fixture.h"
#include "scans/measured_scan.h"

using namespace korva::scans;
using namespace korva::testing;

namespace {

std::string data_text(const std::string& name) {
  std::ifstream f(data_path(name), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string with_crlf(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

struct ReaderCase {
  const char* file;
  ScanSetup setup;
  const char* deck;
  bool long_line_warns;  // a line of stars looks like a block start (CAD4) or a bad record
};

ScanReading read_text(const ReaderCase& c, const std::string& text) {
  TextLines scan(text), deck(c.deck);
  return read_measured_scan(c.setup, reference_constants(), FakeCrystal{}.functions(), scan.source, deck.source);
}

}  // namespace

TEST(ScanFileRobustness, AwkwardFilesForEveryReader) {
  const ReaderCase cases[] = {
      {"yig882_tube.obs", scan_setup(0, "yig882_tube.obs", 8, 8, 2, 10.0f, 11.0f, 2.0f, 2), "", true},
      {"si222_sync.obs", scan_setup(1, "si222_sync.obs", 2, 2, 2, 176.0f, 179.0f, 1000.0f, 3000), "", true},
      {"yig882.dat", scan_setup(0, "yig882.dat", 8, 8, 2, 10.0f, 11.0f, 10.0f, 10), "", true},
      {"si222.dat", scan_setup(1, "si222.dat", 2, 2, 2, 176.0f, 179.0f, 10.0f, 30), "1 1 1\n0 0 4\n999 0 0\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = data_text(c.file);
    ASSERT_FALSE(text.empty());
    const ScanReading base = read_text(c, text);
    EXPECT_FALSE(base.missing_scan);

    // Windows line ends: the same reading.
    const ScanReading crlf = read_text(c, with_crlf(text));
    EXPECT_EQ(crlf.aintm, base.aintm);
    EXPECT_EQ(crlf.references.size(), base.references.size());
    EXPECT_EQ(crlf.warnings.size(), base.warnings.size());
    EXPECT_EQ(crlf.backgr, base.backgr);

    // A very long line in front: the same steps, one warning where it looks like data.
    const ScanReading longer = read_text(c, std::string(200000, '*') + "\n" + text);
    EXPECT_EQ(longer.aintm, base.aintm);
    EXPECT_EQ(longer.references.size(), base.references.size());
    EXPECT_EQ(longer.warnings.size(), base.warnings.size() + (c.long_line_warns ? 1u : 0u));
    if (c.long_line_warns) {
      EXPECT_EQ(longer.warnings.front().line, 1);
    }

    // Cut short at every tenth of the file, also inside a line: no crash, finite results.
    for (int part = 1; part < 10; ++part) {
      const ScanReading cut = read_text(c, text.substr(0, text.size() * static_cast<std::size_t>(part) / 10));
      EXPECT_EQ(cut.aintm.size(), base.aintm.size());
      EXPECT_TRUE(std::isfinite(cut.backgr) && std::isfinite(cut.i0sum)) << part;
      EXPECT_LE(cut.references.size(), base.references.size()) << part;
    }

    // An empty file and a file of blank lines: the missing scan, no reference, no warning.
    for (const char* empty : {"", "\n\n", "\r\n  \r\n"}) {
      const ScanReading none = read_text(c, empty);
      EXPECT_TRUE(none.missing_scan);
      EXPECT_EQ(none.havescan, 0);
      EXPECT_TRUE(none.references.empty());
      EXPECT_TRUE(none.warnings.empty());
    }
  }
}
