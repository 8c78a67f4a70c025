// The same measured scan as an observed-scan, a SPEC and a NeXus file gives the same statistics
// and calculated scan; a scan named outside the deck; a selector that names nothing ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "run_fixture.h"
#include "scans/nexus_scan.h"

namespace korva::testing {
namespace {

// The lines from the comparison block to the background line of a report.
std::string statistics_block(const std::string& report) {
  const auto first = report.find(" Deviation between calculated and measured psi");
  const auto last = report.find(" Background ", first);
  if (first == std::string::npos || last == std::string::npos) return "<no statistics block>";
  return report.substr(first, report.find('\n', last) - first);
}

// The statistics block without its first line, the psi shift: the lines of the measured scan alone.
std::string measured_lines(const std::string& report) {
  const std::string block = statistics_block(report);
  return block.substr(std::min(block.find("\n\n"), block.size()));
}

// The deck of the silicon example with another measured-scan line.
std::string deck_with_scan(const std::string& name) {
  const std::string deck = example_deck("si222ag2_obs.inp");
  const auto lines = split_lines(deck);
  std::vector<std::string> out(lines.begin(), lines.end() - 1);
  out.push_back(name);
  return join_lines(out);
}

// Scan 3 of the SPEC example as observed-scan records (counts as read, P = 1).
std::string observed_from_spec(const fs::path& spec) {
  std::istringstream in(slurp(spec));
  std::string line, text;
  bool in3 = false;
  while (std::getline(in, line)) {
    if (line.rfind("#S", 0) == 0) in3 = line.rfind("#S 3 ", 0) == 0;
    if (!in3 || line.empty() || line[0] == '#') continue;
    std::istringstream v(line);
    std::string psi, theta, monitor, seconds, detector;
    v >> psi >> theta >> monitor >> seconds >> detector;
    text += "2 2 2 " + theta + " " + psi + " " + detector + " 1.0\n";
  }
  return text;
}

RunResult run_with(const std::string& deck, const fs::path& dir, const RunOptions& extra) {
  textio::UnitTable units;
  units.attach_input(15, std::make_unique<DeckSource>(deck));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunResult r;
  RunOptions options = extra;
  options.threads = 1;
  options.deck_directory = dir.string();
  take_names(r, korva::korva(units, fixed_clocks(), options));
  r.report = static_cast<textio::StringOutput*>(units.output(16))->text();
  for (int unit : {15, 16, 7, 11, 12}) units.close(unit);
  return r;
}

}  // namespace

TEST(MeasuredFormats, SameScanGivesSameStatisticsAndCalculatedScan) {
  if (!scans::nexus_supported()) GTEST_SKIP() << "built without HDF5";
  const fs::path dir = test_dir();
  copy_beside_deck(fs::path(KORVA_SOURCE_DIR) / "examples", dir);
  spill(dir / "same.obs", observed_from_spec(dir / "si222ag2.spec"));
  const RunResult obs = run_with(deck_with_scan("same.obs"), dir, {});
  const RunResult spec = run_with(deck_with_scan("si222ag2.spec#3"), dir, {});
  const RunResult nexus = run_with(deck_with_scan("si222ag2.nxs#/entry/data"), dir, {});
  ASSERT_EQ(obs.ios, 0) << obs.report;
  ASSERT_EQ(spec.ios, 0) << spec.report;
  ASSERT_EQ(nexus.ios, 0) << nexus.report;
  EXPECT_NE(statistics_block(obs.report), "<no statistics block>");
  EXPECT_EQ(statistics_block(spec.report), statistics_block(obs.report));
  EXPECT_EQ(statistics_block(nexus.report), statistics_block(obs.report));
  const std::string cal = slurp(dir / "same.cal");
  EXPECT_FALSE(cal.empty());
  EXPECT_EQ(slurp(dir / "si222ag2_3.cal"), cal);
  EXPECT_EQ(slurp(dir / "si222ag2_entry_data.cal"), cal);
  EXPECT_NE(spec.report.find(" There are no reference reflections in the file"), std::string::npos);
  EXPECT_NE(spec.report.find(" Scale factor estimated from the incident intensity I0:"), std::string::npos);
}

TEST(MeasuredFormats, ScanNamedOutsideTheDeckReplacesItsName) {
  const fs::path dir = test_dir();
  copy_beside_deck(fs::path(KORVA_SOURCE_DIR) / "examples", dir);
  const RunResult in_deck = run_with(deck_with_scan("si222ag2.spec#3,time=Seconds"), dir, {});
  RunOptions o;
  o.measured_scan = (dir / "si222ag2.spec#3").string();
  o.measured_columns.time = "Seconds";
  const RunResult outside = run_with(example_deck("si222ag2_noscan.inp"), dir, o);
  ASSERT_EQ(in_deck.ios, 0) << in_deck.report;
  ASSERT_LE(outside.ios, 0) << outside.report;  // -1: the deck ends after item 10
  // Without the orientation matrix of item 11 the calculated scan, and so the psi shift found
  // against it, differ; the measured scan's own figures do not.
  EXPECT_EQ(measured_lines(outside.report), measured_lines(in_deck.report));
  EXPECT_NE(measured_lines(outside.report), "");
  EXPECT_NE(outside.calname.find("si222ag2_3.cal"), std::string::npos) << outside.calname << "\n" << outside.report;
  // Also over the deck's own measured scan.
  const RunResult over = run_with(example_deck("si222ag2_obs.inp"), dir, o);
  EXPECT_EQ(statistics_block(over.report), statistics_block(in_deck.report));
}

TEST(MeasuredFormats, SelectorThatNamesNothingEndsTheRun) {
  const fs::path dir = test_dir();
  copy_beside_deck(fs::path(KORVA_SOURCE_DIR) / "examples", dir);
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"si222ag2.spec#9", " error: si222ag2.spec: no scan 9 in the file (scans 1, 2, 3, 4)"},
      {"si222ag2.spec", " error: si222ag2.spec: the file holds 4 scans (1, 2, 3, 4); name one as FILE#n"},
      {"si222ag2.spec#3,counter=Nope", "has no column \"Nope\" for the counter"},
      {"si222ag2.obs#3", " error: si222ag2.obs: a selector \"#3\" needs a SPEC or NeXus file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_with(deck_with_scan(c.name), dir, {});
    EXPECT_EQ(r.ios, 1);
    EXPECT_NE(r.report.find(c.error), std::string::npos) << r.report.substr(r.report.size() > 2000 ? r.report.size() - 2000 : 0);
    EXPECT_EQ(r.report.find("Multiple diffraction events"), std::string::npos);
  }
}

}  // namespace korva::testing
