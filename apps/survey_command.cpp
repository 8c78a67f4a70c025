// korva survey: the survey runs in the Python package (korva._survey_cli, on dask.distributed),
// so this command finds the package beside the program (a build tree) or where the system's
// Python installed it, and replaces itself by that Python with the survey's arguments.
#include "survey_command.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef KORVA_PYTHON
#define KORVA_PYTHON "/usr/bin/python3"
#endif

namespace {

namespace fs = std::filesystem;

const char* const kSurveyHelp =
    "Surveys many crystals, reflections and energy windows for azimuths free of\n"
    "multiple-diffraction events (one psi-energy map each, on a dask.distributed cluster).\n"
    "Its options are the Python package's: korva survey --help lists them.";

// The folder of the package built beside this program (build/python), or empty.
std::string package_beside_program() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path() / "python";
  return fs::exists(folder / "korva" / "__init__.py", error) ? folder.string() : std::string();
}

void prepend_python_path(const std::string& folder) {
  if (folder.empty()) return;
  const char* old = std::getenv("PYTHONPATH");
  const std::string value = old && *old ? folder + ":" + old : folder;
  setenv("PYTHONPATH", value.c_str(), 1);
}

int exec_survey(const std::vector<std::string>& arguments) {
  prepend_python_path(package_beside_program());
  std::vector<std::string> words = {KORVA_PYTHON, "-m", "korva._survey_cli"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  std::cerr << "korva survey: " << KORVA_PYTHON << " cannot be started (" << std::strerror(errno)
            << "); expected the Python 3 the package was built for\n";
  return 2;
}

}  // namespace

korva::Subcommand add_survey_command(CLI::App& korva) {
  CLI::App* app = korva.add_subcommand("survey", kSurveyHelp);
  app->set_help_flag();  // --help is the survey's own
  app->prefix_command();
  app->allow_extras();
  return {app, [app] { return exec_survey(app->remaining()); }};
}
