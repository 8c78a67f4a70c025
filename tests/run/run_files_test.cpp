// The files of command-line runs: a failed run leaves the earlier ones byte for byte, a page
// without conversion takes its older pictures along, outputs never replace inputs or land in
// the measured scan's folder, and existing decks and map pages are replaced only with --force.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "cli_fixture.h"

namespace korva::testing {
namespace {

bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Every file of the folder with its content.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return files;
}

fs::path yig_folder() {
  const fs::path dir = test_dir();
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "yig.inp", dir / "yig.inp");
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "yig.dat", dir / "yig.dat");
  return dir;
}

// A deck typo and a missing --measured file each end the run with an
// error; the page, .cal, PDF and PNG of the run before stay byte for byte, and the report
// (written whole) says why.
TEST(RunFiles, FailedRunsLeaveTheEarlierFiles) {
  const fs::path dir = yig_folder();
  const std::string convert = have_ghostscript() ? "" : "--no-convert ";
  ASSERT_EQ(run_cli(convert + "yig.inp", dir).exit_code, 0);
  const std::string deck = slurp(dir / "yig.inp");
  struct Case {
    const char* name;
    std::string deck, options, message;
  };
  const std::vector<Case> cases{
      {"deck typo", with_line(deck, 2, "12.38 x"), "", "third"},
      {"missing measured scan", deck, "--measured nope.dat", "there is no such file"},
  };
  for (const Case& c : cases) {
    spill(dir / "yig.inp", c.deck);
    std::map<std::string, std::string> before = contents(dir);
    const Cli r = run_cli(convert + c.options + " yig.inp", dir);
    EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.out << r.err;
    std::map<std::string, std::string> after = contents(dir);
    const std::string report = after["yig.out"];
    EXPECT_NE(report.find(c.message), std::string::npos) << c.name << "\n" << report;
    before.erase("yig.out");
    after.erase("yig.out");
    for (const auto& [name, text] : before)
      EXPECT_TRUE(after.count(name) && after[name] == text) << c.name << ": " << name << " changed";
    EXPECT_EQ(before.size(), after.size()) << c.name << ": files made";
  }
}

// A page written anew without conversion takes the older PDF and PNG of its name along, so
// that the files of a name never disagree.
TEST(RunFiles, PageWithoutConversionRemovesOlderPictures) {
  const fs::path dir = yig_folder();
  spill(dir / "yig.pdf", "an older page's PDF");
  spill(dir / "yig.png", "an older page's PNG");
  ASSERT_EQ(run_cli("--no-convert yig.inp", dir).exit_code, 0);
  EXPECT_TRUE(fs::exists(dir / "yig.ps"));
  EXPECT_FALSE(fs::exists(dir / "yig.pdf"));
  EXPECT_FALSE(fs::exists(dir / "yig.png"));
}

// A run without graphical output (no event above the threshold) leaves no empty page: the
// older page and pictures of its name go with the new calculated scan, and the terminal says so.
TEST(RunFiles, RunWithoutGraphicalOutputLeavesNoEmptyPage) {
  const fs::path dir = yig_folder();
  for (const char* f : {"yig.ps", "yig.pdf", "yig.png"}) spill(dir / f, "an older page");
  spill(dir / "yig.inp", with_line(slurp(dir / "yig.inp"), 5, "-66.   16. 50  0  1e9 0."));
  const Cli r = run_cli("yig.inp", dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("graphical output file: none"), std::string::npos) << r.out;
  for (const char* f : {"yig.ps", "yig.pdf", "yig.png"}) EXPECT_FALSE(fs::exists(dir / f)) << f;
  EXPECT_GT(fs::file_size(dir / "yig.cal"), 0u);
}

// A measured scan of another folder: the .cal goes beside the page (the deck's folder), the
// measured scan's folder is left as it was.
TEST(RunFiles, NothingLandsInTheMeasuredScansFolder) {
  const fs::path dir = test_dir();
  fs::create_directories(dir / "decks");
  fs::create_directories(dir / "scans");
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "yig_noscan.inp", dir / "decks" / "yig.inp");
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "yig.dat", dir / "scans" / "yig.dat");
  spill(dir / "scans" / "yig.cal", "another deck's result\n");
  const Cli r = run_cli("--no-convert --measured ../scans/yig.dat yig.inp", dir / "decks");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Calculated-scan file: yig.cal"), std::string::npos) << r.out;
  EXPECT_EQ(split_lines(slurp(dir / "decks" / "yig.cal")).size(), 4101u);
  EXPECT_EQ(slurp(dir / "scans" / "yig.cal"), "another deck's result\n");
  EXPECT_EQ((std::vector<std::string>{"yig.cal", "yig.dat"}),
            [&] {
              std::vector<std::string> names;
              for (const auto& e : fs::directory_iterator(dir / "scans")) names.push_back(e.path().filename());
              std::sort(names.begin(), names.end());
              return names;
            }());
}

// Outputs that would replace an input of the same run, a read-only report and a device that
// cannot take the content are refused, each with a message that names the file; nothing of
// the inputs changes.
TEST(RunFiles, OutputsThatMustNotBeWrittenAreRefused) {
  const fs::path dir = yig_folder();
  const std::string deck = slurp(dir / "yig.inp");
  const std::string scan = slurp(dir / "yig.dat");

  const Cli report_on_deck = run_cli("--no-convert yig.inp yig.inp", dir);
  EXPECT_EQ(report_on_deck.exit_code, 2);
  EXPECT_NE(report_on_deck.err.find("'yig.inp': it is an input of this run"), std::string::npos) << report_on_deck.err;

  spill(dir / "page_on_scan.inp", with_line(deck, 1, "yig.dat"));
  const Cli page_on_scan = run_cli("--no-convert page_on_scan.inp", dir);
  EXPECT_EQ(page_on_scan.exit_code, 1) << page_on_scan.out;

  spill(dir / "locked.out", "kept\n");
  ::chmod((dir / "locked.out").c_str(), 0444);
  const Cli locked = run_cli("--no-convert yig.inp locked.out", dir);
  EXPECT_EQ(locked.exit_code, 2);
  EXPECT_NE(locked.err.find("Permission denied"), std::string::npos) << locked.err;
  EXPECT_EQ(slurp(dir / "locked.out"), "kept\n");

  const Cli full = run_cli("--no-convert yig.inp /dev/full", dir);
  EXPECT_EQ(full.exit_code, 2);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;

  EXPECT_EQ(slurp(dir / "yig.inp"), deck);
  EXPECT_EQ(slurp(dir / "yig.dat"), scan);
}

// The fitted deck: /dev/full gives an honest error and stays a device; the input deck and the
// measured scan are never its target.
TEST(RunFiles, FittedDeckTargets) {
  const fs::path dir = test_dir();
  for (const char* f : {"si222ag2_obs.inp", "si222ag2.obs"})
    fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / f, dir / f);
  const std::string deck = slurp(dir / "si222ag2_obs.inp");
  const std::string fit = "fit si222ag2_obs.inp --free psi0,scale,background --no-page -o ";
  const Cli full = run_cli(fit + "/dev/full", dir);
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(full.out.find("fitted deck written"), std::string::npos) << full.out;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  for (const char* input : {"si222ag2_obs.inp", "si222ag2.obs"}) {
    const Cli r = run_cli(fit + input, dir);
    EXPECT_EQ(r.exit_code, 1) << input;
    EXPECT_NE(r.err.find("input of this run"), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(dir / "si222ag2_obs.inp"), deck);
}

// from-cif and map replace an existing deck or page only with --force.
TEST(RunFiles, ExistingDeckAndMapPageNeedForce) {
  const fs::path dir = test_dir();
  fs::copy_file(fs::path(KORVA_SOURCE_DIR) / "examples" / "cif" / "si.cif", dir / "si.cif");
  spill(dir / "si.inp", "hand-edited deck\n");
  const Cli refused = run_cli("from-cif si.cif --hkl 2 2 2", dir);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("si.inp exists; use --force to replace it"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(dir / "si.inp"), "hand-edited deck\n");
  EXPECT_EQ(run_cli("from-cif si.cif --hkl 2 2 2 --force", dir).exit_code, 0);
  EXPECT_NE(slurp(dir / "si.inp"), "hand-edited deck\n");

  spill(dir / "map.inp", example_deck("si222_map.inp"));
  spill(dir / "map_map.ps", "an earlier map\n");
  const std::string map = "map map.inp --energy 7:7.1:0.05 --no-convert";
  const Cli map_refused = run_cli(map, dir);
  EXPECT_EQ(map_refused.exit_code, 2);
  EXPECT_NE(map_refused.err.find("map_map.ps exists; use --force to replace it"), std::string::npos)
      << map_refused.err;
  EXPECT_EQ(slurp(dir / "map_map.ps"), "an earlier map\n");
  EXPECT_EQ(run_cli(map + " --force", dir).exit_code, 0);
  EXPECT_EQ(slurp(dir / "map_map.ps").rfind("%!", 0), 0u);
}

}  // namespace
}  // namespace korva::testing
