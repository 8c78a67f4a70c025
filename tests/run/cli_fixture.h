// Running the korva program in a test folder: its exit status and what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "run_fixture.h"

namespace korva::testing {

struct Cli {
  int exit_code = -1;
  std::string out, err;
};

// Runs the korva program with the arguments (shell words) from the folder `cwd`; standard
// output and error go through hidden files there, removed afterwards.
inline Cli run_cli(const std::string& args, const fs::path& cwd) {
  const fs::path out = cwd / ".cli.stdout", err = cwd / ".cli.stderr";
  const std::string command = "cd '" + cwd.string() + "' && '" KORVA_CLI "' " + args + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Cli r;
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

}  // namespace korva::testing
