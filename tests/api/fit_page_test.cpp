// The page of a fit: written whole (with its PDF and PNG) or not at all, and korva fit's
// page options.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/fit.h"
#include "api/fit_page.h"
#include "api/model.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

// Checks that a fit's page reaches the disk complete or leaves nothing behind, first through
// write_fit_page and then through the korva command run in a shell. The library tests share one
// fit of the example deck, computed on first use, while the command-line test runs the program on
// copies of the deck and scan. Each test works in its own emptied folder, because several checks
// count files or look for their absence.
fs::path examples() { return fs::path(KORVA_SOURCE_DIR) / "examples"; }

// An empty folder of its own for each test.
fs::path fresh_dir(const std::string& name) {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_fit_page" / name;
  // Leftovers of an earlier run would upset the exact file counts, so the folder is emptied first.
  // Two tests must not use the same name, or one would delete the other's files.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The example deck with the measured scan made for the fit, copied into the folder.
fs::path copy_example(const fs::path& dir) {
  // copy_file throws when the target already exists, so dir has to be fresh.
  fs::copy_file(examples() / "si222ag2_obs.inp", dir / "si222ag2_obs.inp");
  fs::copy_file(examples() / "si222ag2_fit.obs", dir / "si222ag2_fit.obs");
  return dir / "si222ag2_obs.inp";
}

const FitResult& example_fit() {
  // A function-local static runs the fit once, at the first call; later callers get the same const
  // result, which lives until the program ends.
  static const FitResult r = [] {
    FitOptions o;
    o.measured = (examples() / "si222ag2_fit.obs").string();
    o.counting_time = 10;
    return fit(Model::from_deck((examples() / "si222ag2_obs.inp").string()), o);
  }();
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The shell returns a nonzero status when gs is not found, so a missing program reads as false
// rather than as an error.
bool ghostscript_present() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Counts folders as well as files, and does not descend into them.
int files_in(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(ApiFitPage, WrittenWholeWithItsPdfAndPng) {
  const FitResult& r = example_fit();
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.measured_file, (examples() / "si222ag2_fit.obs").string());
  ASSERT_EQ(r.sigma.size(), r.psi.size());
  const std::string text = fit_page_text(r);
  EXPECT_NE(text.find("si222ag2_fit.obs"), std::string::npos);
  EXPECT_NE(text.find("reflection 2 2 2"), std::string::npos);

  const fs::path dir = fresh_dir("whole");
  // The blank in the name also checks that the page and its conversions cope with such paths.
  const fs::path page = dir / "fit page.ps";
  const PageFiles files = write_fit_page(r, page.string(), ghostscript_present());
  EXPECT_EQ(slurp(page), text);
  // Fatal on failure, since front() on an empty vector is undefined.
  ASSERT_FALSE(files.written.empty());
  EXPECT_EQ(files.written.front(), page.string());
  if (ghostscript_present()) {
    EXPECT_TRUE(files.note.empty()) << files.note;
    ASSERT_EQ(files.written.size(), 3u);
    EXPECT_GT(fs::file_size(dir / "fit page.pdf"), 0u);
    EXPECT_GT(fs::file_size(dir / "fit page.png"), 0u);
  }
  // Holds with or without Ghostscript: the folder must contain exactly as many entries as the
  // result reports.
  EXPECT_EQ(files_in(dir), static_cast<int>(files.written.size()));  // no temporary file left
}

TEST(ApiFitPage, NothingIsLeftWhenThePageCannotBeWritten) {
  const FitResult& r = example_fit();
  const fs::path dir = fresh_dir("unwritable");
  const fs::path missing = dir / "no such folder" / "fit.ps";
  try {
    write_fit_page(r, missing.string(), false);
    // FAIL returns from the test instead of throwing, so the handler below sees just the errors of
    // write_fit_page.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
  fs::create_directory(dir / "taken.ps");  // a folder of the page's name stays as it is
  EXPECT_THROW(write_fit_page(r, (dir / "taken.ps").string(), false), Error);
  EXPECT_TRUE(fs::is_directory(dir / "taken.ps"));
  // The one entry is the folder taken.ps itself, so neither failed write left a file.
  EXPECT_EQ(files_in(dir), 1);
  // A fit that stopped before it had a fitted scan has no page.
  const FitResult none = fit(Model::from_deck((examples() / "si222ag2_noscan.inp").string()));
  EXPECT_THROW(fit_page_text(none), Error);
}

struct Cli {
  // Stays -1 when the command did not exit normally, which matches no expected code.
  int exit_code = -1;
  std::string out, err;
};

// Runs the command from cwd and collects its exit code and both outputs. args enters the shell
// line as it stands, so callers quote their own paths.
Cli run_fit(const std::string& args, const fs::path& cwd) {
  // The captured outputs go beside cwd, not into it: for cli/run they are cli/run.stdout and
  // cli/run.stderr. The check that the working folder stays empty depends on this.
  const fs::path out = cwd.parent_path() / (cwd.filename().string() + ".stdout");
  const fs::path err = cwd.parent_path() / (cwd.filename().string() + ".stderr");
  const std::string command = "cd '" + cwd.string() + "' && '" KORVA_CLI "' fit " + args + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Cli c;
  if (WIFEXITED(status)) c.exit_code = WEXITSTATUS(status);
  c.out = slurp(out);
  c.err = slurp(err);
  return c;
}

TEST(ApiFitPage, CommandLineWritesThePageBesideTheDeckOrWhereAsked) {
  const fs::path dir = fresh_dir("cli");
  const fs::path deck = copy_example(dir);
  // A working folder apart from the deck's shows which of the two a page lands in.
  fs::create_directory(dir / "run");
  const std::string common = "'" + deck.string() + "' --measured '" + (dir / "si222ag2_fit.obs").string() +
                             "' --time 10 --no-convert";
  {  // default: beside the deck, whatever the working folder
    const Cli c = run_fit(common, dir / "run");
    EXPECT_EQ(c.exit_code, 0) << c.err;
    EXPECT_TRUE(fs::exists(dir / "si222ag2_obs_fit.ps"));
    EXPECT_NE(c.out.find("page written: " + (dir / "si222ag2_obs_fit.ps").string()), std::string::npos) << c.out;
    EXPECT_TRUE(fs::is_empty(dir / "run"));
    // Removed so that the next case can show that a named page is not also written beside the
    // deck.
    fs::remove(dir / "si222ag2_obs_fit.ps");
  }
  {  // named
    const Cli c = run_fit(common + " --page named.ps", dir / "run");
    EXPECT_EQ(c.exit_code, 0) << c.err;
    EXPECT_TRUE(fs::exists(dir / "run" / "named.ps"));
    EXPECT_FALSE(fs::exists(dir / "si222ag2_obs_fit.ps"));
  }
  {  // none
    // Here the working folder is the deck's own, so one check covers both places.
    const Cli c = run_fit(common + " --no-page", dir);
    EXPECT_EQ(c.exit_code, 0) << c.err;
    EXPECT_EQ(c.out.find("page written"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "si222ag2_obs_fit.ps"));
  }
  {  // a page that cannot be written: exit 1, the reason, nothing left
    const Cli c = run_fit(common + " --page missing/fit.ps", dir / "run");
    EXPECT_EQ(c.exit_code, 1);
    // The message quotes the path as it was given, relative to the working folder.
    EXPECT_NE(c.err.find("cannot write the fit page 'missing/fit.ps'"), std::string::npos) << c.err;
  }
  {  // a fit that cannot be trusted still draws its page, marked
    // One iteration from these start values ends the fit early; the exit code reports that, yet
    // the page is still written.
    const Cli c = run_fit(common + " --max-iterations 1 --start scale=0.4,psi0=0.03 --page stopped.ps", dir / "run");
    EXPECT_EQ(c.exit_code, 1);
    EXPECT_NE(slurp(dir / "run" / "stopped.ps").find("(not converged)"), std::string::npos);
  }
}

}  // namespace
}  // namespace korva::api
