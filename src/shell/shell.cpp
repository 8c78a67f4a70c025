// The program's main routine: start-up, the event loop, the six menu commands and the tool bar's.
#include "shell/shell.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "shell/file_checks.h"
#include "shell/input_help.h"
#include "shell/shell_texts.h"

namespace korva::shell {

namespace {

std::vector<MenuItem> menu_items() {
  return {{kStart, kStartText, "Ctrl+R"},         {kGhostview, kGhostviewText, "Ctrl+G"},
          {kEditInput, kEditInputText, "Ctrl+E"}, {kHelpInput, kHelpInputText, "F1"},
          {kEditOutput, kEditOutputText, "Ctrl+Shift+E"}, {kExit, kExitText, "Ctrl+Q", true}};
}

}  // namespace

Shell::Shell(WindowKit& kit, OutsidePrograms& programs, SearchEnvironment env)
    : kit_(kit), programs_(programs), env_(std::move(env)) {}

int Shell::main() {
  start_up();
  event_loop();
  return 0;
}

void Shell::start_up() {
  kit_.initialise();
  kit_.open_window(kWindowTitle, menu_items());
  kit_.set_menu_state(kGhostview, false);
  kit_.out_status_bar(kSearchingViewer);
  viewer_ = find_viewer(env_);
  kit_.out_status_bar(viewer_search_result(viewer_));
  if (viewer_.kind != ViewerKind::None) kit_.set_menu_state(kGhostview, true);
}

void Shell::event_loop() {
  while (true) {
    const Message message = kit_.next_message();
    if (message.type == kCloseRequest && exit_program()) return;
    if (message.type == kMenuSelect && !command(message.item)) return;
    if (message.type == kOpenDeck && open_deck(message.path)) start_korva(message.path);
    if (message.type == kOpenCif) open_cif();
    if (message.type == kFit) fit_deck();
    if (message.type == kEnergyScan) energy_scan_deck();
  }
}

bool Shell::command(int item) {
  switch (item) {
    case kStart:
      start_korva();
      break;
    case kExit:
      return !exit_program();
    case kEditInput:
      edit_file(input_name_, "Edit input-file");
      break;
    case kEditOutput:
      edit_file(output_name_, "Edit output-file");
      break;
    case kGhostview:
      show_page();
      break;
    case kHelpInput:
      show_input_help();
      break;
    default:
      break;
  }
  return true;
}

// Editors with unsaved changes ask first; a cancel there keeps the program open.
bool Shell::exit_program() {
  if (!programs_.close_all()) return false;
  kit_.close();
  return true;
}

void Shell::error(const std::string& title, const std::string& text) {
  kit_.bell();
  kit_.show_note(NoteKind::Error, title, text);
}

// Before the first Start there is no file to open: the user is told why.
void Shell::edit_file(const std::string& name, const char* command) {
  if (name.empty()) {
    kit_.show_note(NoteKind::Information, command,
                   "There is no file to edit yet: choose the input deck and the print-output file "
                   "with Start KORVA-99 first.");
    return;
  }
  if (!std::filesystem::exists(name)) {
    kit_.show_note(NoteKind::Information, command, name + " has not been written yet: it is made by a run.");
    return;
  }
  if (const std::string why = text_problem(name); !why.empty()) {
    error(command, "cannot edit " + name + ": " + why);
    return;
  }
  programs_.edit_text(name);
}

// The viewer opens on the page of the last run, or alone before any run.
void Shell::show_page() {
  if (viewer_.kind == ViewerKind::None) return;
  std::error_code ec;
  const std::string page = !page_file_.empty() && std::filesystem::exists(page_file_, ec) ? page_file_ : "";
  if (const std::string why = programs_.view_page(viewer_, page); !why.empty())
    error("Ghostview", "cannot show the page: " + why);
}

// The description is written into a folder of its own that stays while its editor is open
// (so that Save works there) and is removed with it when the editor is closed: no file of
// the user is ever overwritten or left behind.
void Shell::show_input_help() {
  auto folder = std::make_shared<HelpFolder>();
  const std::string file = folder->made() ? in_help(folder->path()) : std::string();
  if (file.empty()) {
    error("Help input-file", "cannot write the input description into a temporary folder");
    return;
  }
  programs_.edit_text(file, std::move(folder));
}

// Exit stays on during a run: the kit asks whether to stop the run and quit.
void Shell::set_all_items(bool enabled) {
  for (int item : {kStart, kEditInput, kEditOutput, kGhostview, kHelpInput, kExit}) {
    const bool on = item == kExit || (enabled && (item != kGhostview || viewer_.kind != ViewerKind::None));
    kit_.set_menu_state(item, on);
  }
}

}  // namespace korva::shell
