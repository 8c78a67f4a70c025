// Golden reports: every example deck, reduced benchmark decks and the edge decks of
// tests/golden/decks run to a report that must match the committed one byte for byte,
// apart from the date, the time and the elapsed-time figures.
//
// KORVA_UPDATE_GOLDEN=1 writes the reports anew instead of comparing (make golden).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "run_fixture.h"

namespace korva::testing {
namespace {

struct GoldenDeck {
  std::string name;  // report file name without extension
  fs::path deck;
};

fs::path golden_dir() { return fs::path(KORVA_SOURCE_DIR) / "tests" / "golden"; }

std::vector<GoldenDeck> golden_decks() {
  std::vector<GoldenDeck> decks;
  for (const auto& [folder, prefix] :
       {std::pair{fs::path(KORVA_SOURCE_DIR) / "examples", std::string("example_")},
        std::pair{golden_dir() / "decks", std::string()}})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".inp")
        decks.push_back({prefix + entry.path().stem().string(), entry.path()});
  std::sort(decks.begin(), decks.end(),
            [](const GoldenDeck& a, const GoldenDeck& b) { return a.name < b.name; });
  return decks;
}

// The report with the date and time lines and the elapsed-time figures blanked out.
std::string masked(const std::string& report) {
  static const std::regex date(R"(Date: [ 0-9]{2} \. [ 0-9]{2} \. [ 0-9]{2})");
  static const std::regex time(R"(Time: [ 0-9]{2} \. [ 0-9]{2} \. [ 0-9]{2})");
  static const std::regex elapsed(
      R"(CPU-time since program start:.{3}  hours.{5}  minutes.{7}  seconds)");
  std::string s = std::regex_replace(report, date, "Date: dd . mm . yy");
  s = std::regex_replace(s, time, "Time: hh . mm . ss");
  return std::regex_replace(s, elapsed,
                            "CPU-time since program start:  h  hours    m  minutes   s.ss  seconds");
}

void PrintTo(const GoldenDeck& d, std::ostream* os) { *os << d.name; }

class GoldenReports : public ::testing::TestWithParam<GoldenDeck> {};

TEST_P(GoldenReports, MatchTheCommittedReport) {
  const GoldenDeck& g = GetParam();
  const fs::path dir = test_dir();
  copy_beside_deck(g.deck.parent_path(), dir);  // the measured scans the deck names
  const RunResult r = run_deck(slurp(g.deck), dir);
  const fs::path expected_file = golden_dir() / "reports" / (g.name + ".out");
  if (std::getenv("KORVA_UPDATE_GOLDEN") != nullptr) {
    spill(expected_file, masked(r.report));
    GTEST_SKIP() << "written " << expected_file;
  }
  ASSERT_TRUE(fs::exists(expected_file)) << "no golden report " << expected_file;
  const std::string expected = slurp(expected_file);
  const std::string actual = masked(r.report);
  if (actual == expected) return;
  const auto want = split_lines(expected), got = split_lines(actual);
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  ADD_FAILURE() << g.name << ": report differs from " << expected_file << " first at line "
                << line + 1 << "\n  expected: "
                << (line < want.size() ? want[line] : std::string("<end of report>"))
                << "\n  actual:   "
                << (line < got.size() ? got[line] : std::string("<end of report>"));
}

INSTANTIATE_TEST_SUITE_P(Decks, GoldenReports, ::testing::ValuesIn(golden_decks()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korva::testing
