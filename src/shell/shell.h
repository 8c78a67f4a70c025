// The program's main routine: start-up, the event loop, the six menu commands and the tool bar's.
#pragma once
#include <string>
#include <vector>

#include "shell/outside_programs.h"
#include "shell/run_monitor.h"
#include "shell/viewer_search.h"
#include "shell/window_kit.h"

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
  // Takes a deck named outside the Start dialog (command line, recent decks) as the input.
  // False (with a message) when it is not a deck.
  bool open_deck(const std::string& deck);
  // Start with `deck` as the input and `output` as the print output, without dialogs.
  void run_deck(const std::string& deck, const std::string& output);
  // The Open CIF command: a deck written from a CIF, then Start with it.
  void open_cif();
  // The Fit command: the last deck's calculated scan fitted to its measured scan in the
  // background, shown with its report, and the fitted deck saved when the user wants it.
  void fit_deck();
  // The Energy scan command: the last deck's intensity against energy at a psi the user gives,
  // computed in the background and its page shown in the viewer.
  void energy_scan_deck();

  const Viewer& viewer() const { return viewer_; }
  const std::string& input_name() const { return input_name_; }
  const std::string& output_name() const { return output_name_; }
  const std::string& page_file() const { return page_file_; }
  const RunMonitor& monitor() const { return monitor_; }

private:
  bool exit_program();  // false when the user kept the program open
  void start_korva(const std::string& deck = {});  // the run sequence (run_sequence.cpp)
  void save_fitted_deck(const api::FitResult& result);  // (fit_command.cpp)
  void edit_file(const std::string& name, const char* command);
  void show_page();
  void show_input_help();
  void set_all_items(bool enabled);
  void error(const std::string& title, const std::string& text);

  bool choose_input(const std::string& deck);
  bool choose_output(const std::string& output);
  bool check_page_folder();
  void run_korva();
  // The deck in the dynamical model: report, CSV and page (dynamical_run_sequence.cpp).
  void run_dynamical(const api::Model& model);
  void show_error_run(const api::Simulation& run);
  void show_stopped_run(const api::Simulation& run);
  void show_finished_run(const api::Simulation& run);

  WindowKit& kit_;
  OutsidePrograms& programs_;
  SearchEnvironment env_;
  Viewer viewer_;
  std::string input_name_, output_name_;  // the files of the last Start
  std::string page_file_;                 // the page the last run wrote (full path), or empty
  RunMonitor monitor_;
  std::string run_deck_;                  // the deck of the last run that finished, and its events
  std::vector<api::Event> run_events_;
};

}  // namespace korva::shell
