// korva map's bounds: every option value out of range is refused at once with one short line
// that names the option and the range and points at the subcommand's help.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "run_fixture.h"

namespace korva::testing {
namespace {

// The exit code stays -1 unless the command exited normally, so a command ended by a signal
// matches neither the 2 of a refusal nor the 0 of a good run.
struct MapCli {
  int exit_code = -1;
  std::string out, err;
  double seconds = 0;
};

// Changes into cwd first, so that the bare deck name si.inp is found there; the caller must have
// spilled it before. Both streams go to files in cwd, which the next call overwrites, so they are
// read back before returning.
MapCli run_map(const std::string& args, const fs::path& cwd) {
  const fs::path out = cwd / "map.stdout", err = cwd / "map.stderr";
  const std::string command = "cd '" + cwd.string() + "' && '" KORVA_CLI "' map si.inp " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const auto t0 = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  MapCli r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // WEXITSTATUS has a meaning only when WIFEXITED holds.
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// The two strings can differ, because the message prints the number as parsed: 1e300 on the
// command line comes back as 1e+300.
struct Refused {
  const char* args;
  const char* names;  // the option (and value) the message names
};

TEST(MapCliBounds, OutOfRangeValuesAreRefusedShortly) {
  const fs::path dir = test_dir();
  spill(dir / "si.inp", example_deck("si222_map.inp"));
  // Each row breaks one rule and keeps the rest valid. The step 1e-7 over 7 to 8 would make about
  // ten million energies, far over the 100000 that the message allows.
  const Refused cases[] = {
      {"--energy 7:8:0.01 --psi 0 1e300", "--psi 0 1e+300"},
      {"--energy 7:8:0.01 --psi 0 400", "--psi 0 .. 400"},
      {"--energy 7:8:0.01 --psi 10 10", "--psi 10 .. 10"},
      {"--energy 7:8:0.01 --threshold inf", "--threshold inf"},
      {"--energy 7:8:0.01 --threshold nan", "--threshold nan"},
      {"--energy 7:8:0.01 --threshold 1e-30", "--threshold 1e-30"},
      {"--energy 7:8:0.01 --threshold 1e300", "--threshold 1e+300"},
      {"--energy 7:8:0.01 --threshold 0", "--threshold 0"},
      {"--energy 7:8:0.01 --threshold 0%", "--threshold 0%"},
      {"--energy 7:8:0.01 --threshold 150%", "--threshold 150%"},
      {"--energy 7:8:0.01 --threshold 5x", "--threshold '5x'"},
      {"--energy 7:9:inf", "--energy 7:9:inf"},
      {"--energy nan:9:0.1", "--energy nan:9:0.1"},
      {"--energy 7:9:0", "--energy 7:9:0"},
      {"--energy 9:7:0.1", "--energy 9:7:0.1"},
      {"--energy 0:1:0.1", "--energy 0:1:0.1"},
      {"--energy 7:1e300:1", "--energy 7:1e+300:1"},
      {"--energy 7:8:1e-7", "at most 100000"},
      {"--energy 7:8", "--energy needs FROM:TO:STEP"},
      {"--energy 7:8:0.01 --threads -1", "--threads -1"},
      {"--energy 7:8:0.01 --threads 100000", "--threads 100000"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.args);
    const MapCli r = run_map(std::string(c.args) + " --no-convert", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(see korva map --help)"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 200u) << r.err;  // one line and the pointer, no 309-digit bound
    EXPECT_TRUE(r.out.empty()) << r.out;
    // All cases share one folder, so a page written by any earlier case would show up here too.
    EXPECT_FALSE(fs::exists(dir / "si_map.ps"));
  }
}

TEST(MapCliBounds, EdgesOfTheRangesAreTaken) {
  const fs::path dir = test_dir();
  spill(dir / "si.inp", example_deck("si222_map.inp"));
  // FROM:TO:STEP includes both ends: 7:7.02:0.01 asks for 7.00, 7.01 and 7.02, and 7:7:0.01 for a
  // single energy, while an empty psi range is refused above.
  for (const char* args : {"--energy 7:7.02:0.01 --psi -180 180 --threshold 1e-6", "--energy 7:7.02:0.01 --threshold 100%",
                           "--energy 7:7.02:0.01 --threshold 1e12 --threads 1", "--energy 7:7:0.01 --threads 0"}) {
    SCOPED_TRACE(args);
    const MapCli r = run_map(std::string(args) + " --no-convert --free --force", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A plain substring search: any word holding these letters, such as "information", would fail
    // it as well.
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace korva::testing
