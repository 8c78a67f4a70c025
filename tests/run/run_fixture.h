// Test support for the run driver: example decks as text, a fixed clock, and a run of a
// deck held in memory with its report collected.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../text_lines.h"
#include "run/clocks.h"
#include "run/run_state.h"
#include "run/korva.h"
#include "textio/read.h"
#include "textio/units.h"

namespace korva::testing {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void spill(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// The text of an example deck of examples/.
inline std::string example_deck(const std::string& name) {
  return slurp(fs::path(KORVA_SOURCE_DIR) / "examples" / name);
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// The deck with line `index` (0-based) replaced.
inline std::string with_line(const std::string& deck, std::size_t index, const std::string& line) {
  auto lines = split_lines(deck);
  lines.at(index) = line;
  return join_lines(lines);
}

// The first n lines of the deck.
inline std::string first_lines(const std::string& deck, std::size_t n) {
  auto lines = split_lines(deck);
  lines.resize(std::min(n, lines.size()));
  return join_lines(lines);
}

// An empty folder of its own for one test.
inline fs::path test_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / ("run_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Copies the files that lie beside a deck (measured scans) into a test folder.
inline void copy_beside_deck(const fs::path& deck_folder, const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(deck_folder))
    if (entry.is_regular_file() && entry.path().extension() != ".inp" && entry.path().extension() != ".md")
      fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// 15 March 2024, 10:20:30, and a monotonic clock that stands at 100 s.
inline Clocks fixed_clocks() {
  return {[] { return CalendarTime{2024, 3, 15, 10, 20, 30}; }, [] { return 100.0; }};
}

// A deck held in memory, read as unit 15.
class DeckSource : public textio::InputSource {
public:
  explicit DeckSource(std::string text) : stream_(std::move(text)), lines_(stream_) {}
  bool next_line(std::string& line) override { return lines_.next_line(line); }

private:
  std::istringstream stream_;
  textio::StreamSource lines_;
};

// What one run left behind.
struct RunResult {
  int ios = 0;
  std::string report;
  std::string failure;  // why the run ended early (message and the line after it), else empty
  std::string dname1, dname2, calname;
};

inline std::string name72(const std::string& s) { return textio::fixed_text(s, 72); }

// The status and the names of a run's result as the shell showed them (72 characters,
// "undefined" for a name the run did not get to).
inline void take_names(RunResult& r, const korva::RunResult& run) {
  const auto padded = [](std::string name) {
    if (name.size() < 72) name.resize(72, ' ');
    return name;
  };
  r.ios = run.status.read;
  r.failure = run.status.message();
  r.dname1 = padded(run.page_name);
  r.dname2 = padded(run.measured_scan.value_or("undefined"));
  r.calname = padded(run.calculated_scan.value_or("undefined"));
}

// Runs the deck with its files in `dir`; the caller's names start as the shell sets them.
inline RunResult run_deck(const std::string& deck, const fs::path& dir,
                          const Clocks& clocks = fixed_clocks()) {
  textio::UnitTable units;
  units.attach_input(15, std::make_unique<DeckSource>(deck));
  units.attach_output(16, std::make_unique<textio::StringOutput>());
  RunResult r;
  RunOptions options;
  options.threads = 1;
  options.deck_directory = dir.string();
  take_names(r, korva::korva(units, clocks, options));
  r.report = static_cast<textio::StringOutput*>(units.output(16))->text();
  for (int unit : {15, 16, 7, 11, 12}) units.close(unit);
  return r;
}

// The report without its first five lines (banner and date lines).
inline std::string after_dates(const std::string& report) {
  auto lines = split_lines(report);
  if (lines.size() <= 5) return {};
  return join_lines(std::vector<std::string>(lines.begin() + 5, lines.end()));
}

inline bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace korva::testing
