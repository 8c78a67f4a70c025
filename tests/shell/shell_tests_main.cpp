// Runs one group of the shell's tests (commands, help, viewer, kit, editor, plot, measured, mends, energy), or all of them.
#include <QApplication>
#include <cstring>
#include <vector>

#include "private_home.h"
#include "shell_test_groups.h"

using namespace korva::shell::testing;

int main(int argc, char** argv) {
  const PrivateHome home;  // before the application, which reads HOME and the XDG folders
  QApplication app(argc, argv);
  const char* group = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
  std::vector<char*> args{argv[0]};
  for (int i = *group != '\0' ? 2 : 1; i < argc; ++i) args.push_back(argv[i]);
  const int n = static_cast<int>(args.size());
  const struct {
    const char* name;
    int (*run)(int, char**);
  } groups[] = {{"commands", run_command_tests}, {"help", run_help_tests}, {"viewer", run_viewer_tests},
                {"kit", run_kit_tests},           {"editor", run_editor_tests},
                {"plot", run_plot_tests},         {"measured", run_measured_tests},
                {"mends", run_mends_tests},       {"energy", run_energy_scan_tests}};
  int failures = 0;
  bool known = *group == '\0';
  for (const auto& g : groups) {
    if (*group != '\0' && std::strcmp(group, g.name) != 0) continue;
    known = true;
    failures += g.run(n, args.data());
  }
  return known ? failures : 2;
}
