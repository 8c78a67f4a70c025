// The program's main routine: start-up, the event loop and the six menu commands.
#pragma once
#include <string>

#include "shell/outside_programs.h"
#include "shell/viewer_search.h"
#include "shell/window_kit.h"
#include "textio/units.h"

namespace korva::shell {

class Shell {
public:
  Shell(WindowKit& kit, OutsidePrograms& programs, SearchEnvironment env);

  // Start-up, then messages until Exit or a close request. Returns the exit code.
  int main();

  void start_up();
  void event_loop();
  // Runs the command of a menu item; false when the program is to stop.
  bool command(int item);

  const Viewer& viewer() const { return viewer_; }
  const std::string& input_name() const { return input_name_; }
  const std::string& output_name() const { return output_name_; }
  const textio::UnitTable& units() const { return units_; }

private:
  void exit_program();
  void start_korva();  // the run sequence (run_sequence.cpp)
  void edit_file(const std::string& name);
  void show_input_help();
  void set_all_items(bool enabled);

  bool choose_input();
  bool choose_output();
  int run_korva();
  void show_error_run();
  void show_finished_run();
  std::string page_path() const;

  WindowKit& kit_;
  OutsidePrograms& programs_;
  SearchEnvironment env_;
  Viewer viewer_;
  std::string input_name_, output_name_;  // the files of the last Start
  std::string dname2_, calname_, dname1_;  // 72-character names written by the run
  textio::UnitTable units_;                // units 15 and 16 of the shell, the run's own
};

}  // namespace korva::shell
