// The typed result of a run: its status with typed diagnostics, its passes, figures and files.
#include <atomic>

#include "run/deck_model.h"
#include "run/run_result.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// The options come by value, so threads and deck_directory are overwritten on a copy, whatever the
// caller set; the others, such as stop, pass through unchanged.
korva::RunResult in_memory(const std::string& deck, const fs::path& dir, RunOptions options = {}) {
  DeckSource source(deck);
  options.threads = 1;
  options.deck_directory = dir.string();
  return run_in_memory(read_deck_model(source), {}, fixed_clocks(), options);
}

// Keeps the order of the diagnostics and copies them, so the result does not depend on the status
// living on.
std::vector<Diagnostic> errors_of(const RunStatus& status) {
  std::vector<Diagnostic> errors;
  for (const Diagnostic& d : status.diagnostics)
    if (!is_warning(d.code)) errors.push_back(d);
  return errors;
}

struct FaultCase {
  const char* name;
  std::string deck;
  DiagnosticCode code;
  int item, line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase; without it a failing case is printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Each case but the last spoils the same deck in one place. The last takes its deck unchanged and
// fails because the test puts no measured scan into its directory.
std::vector<FaultCase> fault_cases() {
  const std::string yig = example_deck("yig_noscan.inp");
  return {
      {"CellDoesNotRead", with_line(yig, 2, "12.38 12.38 abc 90. 90. 90."), DiagnosticCode::DeckRead, 3, 3},
      {"DeckEndsBeforeItem10", first_lines(yig, 18), DiagnosticCode::DeckRead, 10, 19},
      {"UnknownSymbol", with_line(yig, 8, "Xx"), DiagnosticCode::UnknownSymbol, 8, 9},
      {"StepsTooMany", with_line(yig, 5, "-66.   16. 1.0E9  0  1. 0."), DiagnosticCode::CrystalArrays, 6, 6},
      {"PrimaryOutOfReach", with_line(yig, 3, "3.0 0.0003 1.0 3.1 0.0004 0.5"), DiagnosticCode::PrimaryUnreachable,
       4, 4},
      {"MeasuredScanMissing", example_deck("yig.inp"), DiagnosticCode::MeasuredScan, 12, 23},
  };
}

class RunFaults : public ::testing::TestWithParam<FaultCase> {};

// A run that ends early: one error diagnostic with its code, item and line; the report up to
// the failure ends with its text's last line; no calculated scan; the state as far as it got.
TEST_P(RunFaults, EndWithOneTypedErrorAndTheReportUpToIt) {
  const FaultCase& c = GetParam();
  const korva::RunResult r = in_memory(c.deck, test_dir());
  EXPECT_EQ(r.end(), RunEnd::Failed);
  // Warnings may stand beside the error, so only the errors are counted.
  const std::vector<Diagnostic> errors = errors_of(r.status);
  ASSERT_EQ(errors.size(), 1u) << r.report;
  EXPECT_EQ(errors[0].code, c.code) << code_name(errors[0].code);
  EXPECT_EQ(errors[0].item, c.item);
  EXPECT_EQ(errors[0].line, c.line);
  EXPECT_EQ(r.status.message(), errors[0].text);
  // Without a line break rfind gives npos, and npos + 1 wraps to 0: the whole text is then its
  // last line.
  const std::string last = errors[0].text.substr(errors[0].text.rfind('\n') + 1);
  EXPECT_TRUE(ends_with(r.report, last + "\n")) << r.report;
  EXPECT_FALSE(r.calculated_text);
  ASSERT_NE(r.state, nullptr);
  EXPECT_TRUE(r.passes.empty());
}

// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Run, RunFaults, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunResult, FinishedRunHoldsItsPassesFiguresAndFiles) {
  const fs::path dir = test_dir();
  const std::string deck = example_deck("si222ag2_noscan.inp");
  const korva::RunResult r = in_memory(deck, dir);
  ASSERT_EQ(r.end(), RunEnd::Finished) << r.status.message();
  EXPECT_TRUE(r.status.diagnostics.empty());
  // Nothing on disk.
  EXPECT_FALSE(fs::exists(dir / "si222ag2_noscan.cal"));
  // Both checks must come before run_deck below, which writes these files into the same directory.
  EXPECT_FALSE(fs::exists(dir / "si222ag2_noscan.ps"));
  ASSERT_NE(r.state, nullptr);
  EXPECT_EQ(r.passes.size(), static_cast<std::size_t>(r.state->engine.npass));
  EXPECT_EQ(r.timings.passes.size(), r.passes.size());
  ASSERT_TRUE(r.figures);
  EXPECT_GT(r.figures->Imaxcalc, 0.0f);
  // The report is the one the same run writes through the unit table, byte for byte.
  EXPECT_EQ(r.report, run_deck(deck, dir).report);
  // The page and the calculated scan as texts at the names the deck gives.
  EXPECT_EQ(r.page_name, "si222ag2_noscan.ps");
  ASSERT_TRUE(r.calculated_scan);
  EXPECT_EQ(*r.calculated_scan, "si222ag2_noscan.cal");
  ASSERT_TRUE(r.page_text && r.calculated_text);
  EXPECT_EQ(r.page_text->rfind("%!PS", 0), 0u);
  EXPECT_EQ(split_lines(*r.calculated_text).size(), r.state->aint.size());
  EXPECT_EQ(*r.calculated_path, (dir / "si222ag2_noscan.cal").string());
  // ... byte for byte the files the run through the unit table wrote.
  EXPECT_EQ(*r.calculated_text, slurp(dir / "si222ag2_noscan.cal"));
  EXPECT_EQ(*r.page_text, slurp(dir / "si222ag2_noscan.ps"));
}

TEST(RunResult, WarningsAreDiagnosticsOfAFinishedRun) {
  const std::string yig = example_deck("yig_noscan.inp");
  // The line reads well, but the third length, 12.5, differs from the 12.380 of the other two.
  const korva::RunResult r = in_memory(with_line(yig, 2, "12.380  12.380  12.5   90. 90. 90."), test_dir());
  ASSERT_EQ(r.end(), RunEnd::Finished) << r.status.message();
  ASSERT_EQ(r.status.diagnostics.size(), 1u);
  const Diagnostic& w = r.status.diagnostics[0];
  EXPECT_EQ(w.code, DiagnosticCode::CellSymmetry);
  EXPECT_TRUE(is_warning(w.code));
  // Not the item of the cell line itself: an unreadable cell on that same line is reported under
  // item 3.
  EXPECT_EQ(w.item, 7);
  // Only the first 30 characters are compared, so the layout of the rest in the report does not
  // matter.
  EXPECT_NE(r.report.find(w.text.substr(0, 30)), std::string::npos);
  EXPECT_TRUE(r.status.message().empty());
  EXPECT_EQ(r.status.warnings(), std::vector<std::string>{w.text});
}

TEST(RunResult, StoppedRunKeepsItsReportAndNoFiles) {
  // Set before the run starts, so the outcome does not hang on timing; the options hold only its
  // address, so it must outlive the run.
  const std::atomic<bool> stop{true};
  RunOptions o;
  o.stop = &stop;
  const korva::RunResult r = in_memory(example_deck("si222ag2_noscan.inp"), test_dir(), o);
  EXPECT_EQ(r.end(), RunEnd::Stopped);
  // Must end the test on failure, as back() on an empty vector is undefined.
  ASSERT_FALSE(r.status.diagnostics.empty());
  EXPECT_EQ(r.status.diagnostics.back().code, DiagnosticCode::Stopped);
  EXPECT_TRUE(ends_with(r.report, "no calculated scan and no page were written\n")) << r.report;
  EXPECT_FALSE(r.calculated_text);
  EXPECT_FALSE(r.calculated_scan);
}

TEST(RunResult, EveryCodeHasItsOwnName) {
  std::vector<std::string_view> names;
  // Relies on the codes running without gaps from 0 to DispersionWavelength; a code added after
  // that one would not be checked until this bound is moved.
  for (int c = 0; c <= static_cast<int>(DiagnosticCode::DispersionWavelength); ++c) {
    const std::string_view name = code_name(static_cast<DiagnosticCode>(c));
    EXPECT_FALSE(name.empty());
    // The name is added only after this count, so it is compared with the earlier codes and not
    // with itself.
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    names.push_back(name);
  }
}

}  // namespace
}  // namespace korva::testing
