// What the user sees from `korva from-cif` for broken CIFs and bad options: one line naming
// the file, block and item, exit status 2 and no deck; warnings that do not stop it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "cif_fixture.h"

namespace korva::cif {
namespace {

namespace fs = std::filesystem;
using korva::testing::slurp;
using korva::testing::spill;
using korva::testing::split_lines;

// Runs the built command-line program on small CIF texts and checks its exit status, its error
// output and the files it leaves. Each input is a valid salt structure, usually with one passage
// swapped by replaced, written as broken.cif into a test folder. run_cli then starts the program
// inside that folder and collects status and streams in a CliResult. The status starts at -1,
// which no normal exit gives.
struct CliResult {
  int status = -1;
  std::string out, err;
};

// Changes into the folder first, so relative names in args, and a deck written under a default
// name, land there. The quotes keep folder names with spaces, such as "truncated loop", in one
// piece; args stays unquoted so that the shell splits it into separate options.
CliResult run_cli(const std::string& args, const fs::path& dir) {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command = "cd '" + dir.string() + "' && '" + std::string(KORVA_CLI) + "' from-cif " + args +
                              " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  CliResult r;
  // An exit code exists only after a normal exit. A program ended by a signal gives -1, which
  // cannot pass for the expected 0 or 2.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Files in the folder other than the CIF and the captured output.
std::vector<std::string> left_behind(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // The three names the test itself creates are passed over; whatever remains, a deck or a
    // temporary file, came from the program.
    if (n != "broken.cif" && n != "stdout.txt" && n != "stderr.txt") names.push_back(n);
  }
  return names;
}

// The valid baseline: each broken case differs from it in one place, so the message can be tied to
// that fault.
const char* const kGood = R"(data_salt
_cell_length_a 5.64
_cell_length_b 5.64
_cell_length_c 5.64
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_space_group_name_H-M_alt 'F m -3 m'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
Na1 Na+ 0 0 0 0.01
Cl1 Cl- 0.5 0.5 0.5 0.01
)";

// Swaps the first occurrence only, in a copy, so kGood stays intact. A passage that is not found
// fails the test, since the case would otherwise run on an unbroken CIF.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // The guard is needed because the check above does not return, and replacing at npos would
  // throw.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(BrokenCifs, OneLineNamingFileBlockAndItem) {
  // The field what serves both as failure label and as folder name, so it must be unique and valid
  // in a path.
  struct Case {
    const char* what;
    std::string cif;
    const char* expected;  // the message after "korva from-cif: broken.cif"
  } cases[] = {
      {"truncated loop", replaced(kGood, "Cl1 Cl- 0.5 0.5 0.5 0.01\n", "Cl1 Cl- 0.5 0.5\n"),
       ": data_salt: loop_ _atom_site_label: Wrong number of values in the loop"},
      {"missing cell", replaced(kGood, "_cell_length_b 5.64\n", ""), ": data_salt: _cell_length_b: missing"},
      {"cell not a number", replaced(kGood, "_cell_length_c 5.64", "_cell_length_c five"),
       ": data_salt: _cell_length_c: 'five' is not a number"},
      {"unknown symbol", replaced(kGood, "Na1 Na+", "Na1 Qq+"),
       ": data_salt: _atom_site_type_symbol: unknown element 'Qq+' (site Na1)"},
      {"element without a table", replaced(kGood, "Na1 Na+", "Na1 Es"),
       ": data_salt: _atom_site_type_symbol: no scattering-factor table for element Es (site Na1)"},
      {"no atom sites", "data_empty\n_cell_length_a 5\n",
       ": data_empty: _atom_site_fract_x: no data block has atom sites"},
      {"no space group", replaced(kGood, "_space_group_name_H-M_alt 'F m -3 m'\n", ""),
       ": data_salt: _space_group_name_H-M_alt: no space group"},
      {"coordinate missing", replaced(kGood, "Cl1 Cl- 0.5 0.5 0.5", "Cl1 Cl- 0.5 ? 0.5"),
       ": data_salt: _atom_site_fract_y: no value for site Cl1"},
      {"operators no group",
       replaced(kGood, "_space_group_name_H-M_alt 'F m -3 m'\n",
                "loop_\n_space_group_symop_operation_xyz\n'x,y,z'\n'-x,y+1/4,-z'\n"),
       ": data_salt: _space_group_symop_operation_xyz: the operators do not form a group"},
      {"not a CIF", "this is not a CIF\n", ": expected block header"},
  };
  for (const Case& c : cases) {
    const fs::path dir = korva::testing::test_dir() / c.what;
    fs::create_directories(dir);
    spill(dir / "broken.cif", c.cif);
    const CliResult r = run_cli("broken.cif --hkl 1 1 1", dir);
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    const auto lines = split_lines(r.err);
    // Fatal because lines[0] is read next; it ends the whole test, so later cases do not run.
    ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << r.err;
    // rfind with position 0 matches only at the start of the line, whereas the expected text below
    // may stand anywhere in it.
    EXPECT_EQ(lines[0].rfind("korva from-cif: broken.cif", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.expected), std::string::npos) << c.what << ": " << lines[0];
    EXPECT_TRUE(left_behind(dir).empty()) << c.what;
  }
}

TEST(BrokenCifs, AFailureLeavesAnOldDeckAlone) {
  const fs::path dir = korva::testing::test_dir();
  spill(dir / "broken.cif", replaced(kGood, "_cell_length_b 5.64\n", ""));
  // A recognisable old deck under the very name passed to -o: had the output been opened before
  // the CIF was checked, this text would be gone.
  spill(dir / "old.inp", "old deck\n");
  EXPECT_EQ(run_cli("broken.cif --hkl 1 1 1 -o old.inp", dir).status, 2);
  EXPECT_EQ(slurp(dir / "old.inp"), "old deck\n");
}

TEST(BrokenCifs, AForbiddenPrimaryIsOnlyAWarning) {
  const fs::path dir = korva::testing::test_dir();
  spill(dir / "broken.cif", kGood);
  // In an F lattice h, k and l must be all even or all odd; 1 0 0 mixes them and is extinct. The
  // deck is still written, named after the CIF.
  const CliResult r = run_cli("broken.cif --hkl 1 0 0", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: reflection 1 0 0 is forbidden"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "broken.inp"));
}

TEST(BrokenCifs, BadOptionsExitWithStatus2) {
  const fs::path dir = korva::testing::test_dir();
  spill(dir / "broken.cif", kGood);
  // Covers a missing reflection or file, malformed values, unknown names and impossible
  // reflections. For 30 30 30 the spacing is 5.64 / sqrt(2700), about 0.109 angstrom, so Bragg's
  // law needs a wavelength of at most about 0.217.
  for (const char* args : {"broken.cif", "--hkl 1 1 1", "broken.cif --hkl 1 1", "broken.cif --hkl 1 x 1",
                           "broken.cif --hkl 1 1 1 --radiation Xx", "broken.cif --hkl 1 1 1 --psi 10 360",
                           "broken.cif --hkl 1 1 1 --steps 0", "broken.cif --hkl 1 1 1 --frobnicate",
                           "broken.cif --hkl 0 0 0", "broken.cif --hkl 30 30 30",
                           "broken.cif --hkl 1 1 1 --block nothere"}) {
    const CliResult r = run_cli(args, dir);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << args;
    // The folder is shared by the whole list, so a deck written for one entry would make the later
    // ones fail too.
    EXPECT_FALSE(fs::exists(dir / "broken.inp")) << args;
  }
  // Asking for help counts as success, not as a bad option.
  EXPECT_EQ(run_cli("--help", dir).status, 0);
}

}  // namespace
}  // namespace korva::cif
