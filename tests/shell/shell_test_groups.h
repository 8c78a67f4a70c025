// The groups of the shell's tests, each run by korva_shell_tests <group>.
#pragma once

namespace korva::shell::testing {

int run_command_tests(int argc, char** argv);
int run_help_tests(int argc, char** argv);
int run_viewer_tests(int argc, char** argv);
int run_kit_tests(int argc, char** argv);
int run_editor_tests(int argc, char** argv);
int run_plot_tests(int argc, char** argv);
int run_measured_tests(int argc, char** argv);
int run_mends_tests(int argc, char** argv);
int run_energy_scan_tests(int argc, char** argv);

}  // namespace korva::shell::testing
