// Malformed decks of every kind: the run must end through its own exit, never crash, and
// report what stopped it. Meant for the sanitizer build as much as the normal one.
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace korva::testing {
namespace {

// The good decks with a narrow psi range (and Cu radiation for the garnet, which puts
// few reflections in reach), so that the runs that get through stay short.
std::vector<std::pair<std::string, std::string>> base_decks() {
  // Both indices are 0-based, as with_line counts them: 3 is the radiation line, 5 the psi line. A
  // range of -66 to -64 at 50 steps per degree makes 2 * 50 = 100 steps.
  const auto garnet = [](const std::string& deck, const std::string& psi) {
    return with_line(with_line(deck, 3, "Cu"), 5, psi);
  };
  // Order and names both matter: OddValuesInTheItems takes the decks by position 0, 1 and 2, and
  // the two loops below compare the name with "si" to shorten that deck. The si deck keeps its own
  // radiation line, and its 0.5 degrees at 200 steps per degree also make 100 steps.
  return {
      {"yig", garnet(example_deck("yig.inp"), "-66.   -64. 50  0  1. 0.")},
      {"yig_ops", garnet(example_deck("yig_ops.inp"), "-66.   -64. 50  0  4. 0.")},
      {"si", with_line(example_deck("si222ag2.inp"), 5, "176. 176.5 200. 8  1. 0.")},
  };
}

// Checks that one run ended as a run should.
void expect_handled(const std::string& label, const std::string& deck, const fs::path& dir) {
  SCOPED_TRACE(label);
  const RunResult r = run_deck(deck, dir);
  const auto lines = split_lines(r.report);
  // The checks below index lines[0] and lines.back(), so a short report has to stop here. ASSERT
  // leaves only this function; the caller's loop goes on with its next deck. Banner and date lines
  // take five lines, so six means that something follows them.
  ASSERT_GE(lines.size(), 6u) << r.report;
  EXPECT_EQ(lines[0], "                              ****  KORVA-99  ****");
  // The report ends with a message or the final elapsed-time line, never mid-block.
  const std::string& last = lines.back();
  EXPECT_FALSE(last.empty()) << r.report;
  // Only a positive status is an error that needs a message. Zero or a negative status passes
  // without one, since some altered decks may still run through.
  if (r.ios > 0) {
    // One of these texts is enough. The newline before " error: " ties that match to the start of
    // a line, so the same words inside another line do not count.
    const bool told = r.report.find("read-error in the") != std::string::npos ||
                      r.report.find("value-error in the") != std::string::npos ||
                      r.report.find("there is no such file or directory") != std::string::npos ||
                      r.report.find("\n error: ") != std::string::npos;  // a measured file refused
    EXPECT_TRUE(told) << r.report;
  }
}

TEST(RunRobustness, DecksCutAfterEveryLine) {
  const fs::path dir = test_dir();
  for (const auto& [name, deck] : base_decks()) {
    const auto lines = split_lines(deck);
    const std::size_t upto = name == "si" ? 22 : lines.size();
    // n = 0 gives an empty deck. The bound is exclusive, so a garnet deck of N lines is cut to at
    // most N - 1 and is never run whole here.
    for (std::size_t n = 0; n < upto; ++n)
      expect_handled(name + " cut after " + std::to_string(n) + " lines", first_lines(deck, n), dir);
  }
}

TEST(RunRobustness, GarbageInEveryLine) {
  const fs::path dir = test_dir();
  // Bytes that are not text, numbers beyond the range of a double, integers beyond 32 bits
  // (9999999999 against 2147483647), then bare punctuation. A hex escape takes in every hex digit
  // after it, so the character behind \xfe must not be one; @ ends it.
  const std::vector<std::string> garbage = {"\x01\xff\xfe@@##", "1e99999 -1e99999 nan inf",
                                            "9999999999 99999999999 9999999999",
                                            ",,,,,,,,,,,,", "/", "3*", "-"};
  for (const auto& [name, deck] : base_decks()) {
    const auto lines = split_lines(deck);
    // Unlike first_lines, which clamps its count, with_line throws for an index past the end, so
    // the si deck must have at least 20 lines.
    const std::size_t upto = name == "si" ? 20 : lines.size();
    // Each run starts from the intact base deck, so just one line is bad at a time. For si that
    // makes 20 lines * 7 texts = 140 runs.
    for (std::size_t i = 0; i < upto; ++i)
      for (const auto& g : garbage)
        expect_handled(name + " line " + std::to_string(i) + " = " + g, with_line(deck, i, g), dir);
  }
}

TEST(RunRobustness, OddValuesInTheItems) {
  const fs::path dir = test_dir();
  const std::string yig = base_decks()[0].second;
  const std::string ops = base_decks()[1].second;
  const std::string si = base_decks()[2].second;
  const std::vector<std::pair<std::string, std::string>> decks = {
      {"huge cell", with_line(yig, 2, "1.0E30 1.0E30 1.0E30 90. 90. 90.")},
      {"zero cell", with_line(yig, 2, "0. 0. 0. 90. 90. 90.")},
      {"impossible angles", with_line(yig, 2, "12.38 12.38 12.38 170. 170. 170.")},
      {"flat angles", with_line(yig, 2, "12.38 12.38 12.38 0. 0. 0.")},
      {"zero wavelengths", with_line(yig, 3, "0. 0. 1. 0. 0. 0.5")},
      {"negative wavelengths", with_line(yig, 3, "-1.5 0.0003 1. -1.6 0.0004 0.5")},
      {"huge wavelengths", with_line(yig, 3, "1.0E30 0.0003 1. 1.0E30 0.0004 0.5")},
      {"one wavelength only", with_line(yig, 3, "1.5406 0.0003 1. 0. 0. 0.")},
      {"synchrotron zero wavelength", with_line(si, 3, "1 0.  5.43 1 1 1 58.19")},
      {"synchrotron negative wavelength", with_line(si, 3, "1 -0.56  5.43 1 1 1 58.19")},
      {"synchrotron huge indices", with_line(si, 3, "1 0.5612  5.43 2000000000 2000000000 1 58.19")},
      {"zero beam", with_line(yig, 4, "0. 0. 0. 0. 0.")},
      {"negative beam", with_line(yig, 4, "-0.14 -0.14 -150. -150. -1.")},
      {"huge beam", with_line(yig, 4, "1.0E30 1.0E30 1.0E30 1.0E30 1.0E30")},
      {"one step", with_line(yig, 5, "-66. -66. 50 0 1. 0.")},
      {"reversed range", with_line(yig, 5, "16. -66. 50 0 1. 0.")},
      {"full circle", with_line(si, 5, "-180. 180. 1. 8 1. 0.")},
      {"steps too many", with_line(si, 5, "0. 360. 1.0E30 8 1. 0.")},
      {"negative steps", with_line(yig, 5, "-66. -64. -50 0 1. 0.")},
      {"zero steps", with_line(yig, 5, "-66. -64. 0. 0 1. 0.")},
      {"huge nnn", with_line(yig, 5, "-66. -64. 50 2000000000 1. 0.")},
      {"negative nnn", with_line(yig, 5, "-66. -64. 50 -5 1. 0.")},
      {"psi nan", with_line(yig, 5, "nan nan 50 0 1. 0.")},
      {"group 231 without operators", with_line(yig, 6, "231 4 3")},
      {"group 99999", with_line(ops, 6, "99999 8 3")},
      {"group 0", with_line(yig, 6, "0 4 3")},
      {"group -5", with_line(yig, 6, "-5 4 3")},
      {"atoms zero", with_line(yig, 6, "230 0 3")},
      {"atoms negative", with_line(yig, 6, "230 -4 3")},
      {"atoms huge", with_line(yig, 6, "230 2147483647 3")},
      {"tables negative", with_line(yig, 6, "230 4 -3")},
      {"tables huge", with_line(yig, 6, "230 4 2147483647")},
      {"ns 25", with_line(ops, 7, "1 25")},
      {"ns huge", with_line(ops, 7, "1 2147483647")},
      {"ns negative", with_line(ops, 7, "1 -3")},
      {"ic zero", with_line(ops, 7, "0 24")},
      {"fnr out of range", with_line(yig, 10, "   7  0.25  0.125  0.0  0.25")},
      {"fnr negative", with_line(yig, 10, "  -1  0.25  0.125  0.0  0.25")},
      {"huge coordinates", with_line(yig, 10, "   1  0.25  1.0E30  -1.0E30  1.0E30")},
      {"huge temperature", with_line(yig, 11, "1.0E30 1.0E30 1.0E30 0. 0. 0.")},
      {"huge afact", with_line(yig, 10, "   1  1.0E30  0.125  0.0  0.25")},
      {"primary 0 0 0", with_line(yig, 18, " 0  0  0  0  0 -24.5  -23.5")},
      {"primary huge", with_line(yig, 18, " 2000000000  8  2  0  0 -24.5  -23.5")},
      {"psi1 huge", with_line(yig, 18, " 8  8  2  0  0 1.0E30  -1.0E30")},
      {"huge f", with_line(yig, 18, " 8  8  2  1.0E30  1.0E30 -24.5  -23.5")},
      {"zero matrix", with_line(with_line(with_line(yig, 19, "0 0 0"), 20, "0 0 0"), 21, "0 0 0")},
      {"long name", with_line(yig, 1, std::string(200, 'x'))},
      {"folder as name", with_line(yig, 1, ".")},
  };
  // No case states which outcome it expects: an error with its message and a run that gets through
  // both pass. The label names the failing case.
  for (const auto& [label, deck] : decks) expect_handled(label, deck, dir);
}

}  // namespace
}  // namespace korva::testing

namespace korva::testing {
namespace {

// A reference record of an observed-scan file whose index no cell can reach (found by the
// observed-scan fuzzer): the run goes on, the reflection counts as absent.
TEST(RunRobustness, ObservedScanRecordWithAHugeIndex) {
  const fs::path dir = test_dir();
  const fs::path decks = fs::path(KORVA_SOURCE_DIR) / "tests" / "golden" / "decks";
  // The scan is altered in the test folder, which run_deck also sets as the deck's directory; the
  // golden files stay as they are. Decks are not copied, because the deck itself is passed as
  // text.
  copy_beside_deck(decks, dir);
  std::string scan = slurp(dir / "yig882_tube.obs");
  // The two ends of the 32-bit range: 2147483647 overflows when one is added, and -2147483648 has
  // no positive counterpart when its sign is turned.
  scan += "    2    2 2147483647    10.000      .000     988.800\n";
  scan += "   -2   -2 -2147483648    10.000      .000     988.800\n";
  spill(dir / "yig882_tube.obs", scan);
  const RunResult r = run_deck(slurp(decks / "scan_tube_observed.inp"), dir);
  EXPECT_LE(r.ios, 0) << r.report;
  // A plain, case-sensitive search through the whole report, so a word that merely contains "Inf"
  // would count as well.
  for (const char* bad : {"NaN", "Inf"}) EXPECT_EQ(r.report.find(bad), std::string::npos) << r.report;
}

}  // namespace
}  // namespace korva::testing
