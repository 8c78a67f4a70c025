// The program's main routine: start-up, the event loop and the six menu commands.
#include "shell/shell.h"

#include <utility>

#include "shell/input_help.h"
#include "shell/shell_texts.h"
#include "textio/read.h"

namespace korva::shell {

namespace {

constexpr std::size_t kNameWidth = 72;

std::vector<MenuItem> menu_items() {
  return {{kStart, kStartText},         {kGhostview, kGhostviewText}, {kEditInput, kEditInputText},
          {kHelpInput, kHelpInputText}, {kEditOutput, kEditOutputText}, {kExit, kExitText}};
}

}  // namespace

Shell::Shell(WindowKit& kit, OutsidePrograms& programs, SearchEnvironment env)
    : kit_(kit),
      programs_(programs),
      env_(std::move(env)),
      dname2_(textio::fixed_text(kUndefined, kNameWidth)),
      calname_(textio::fixed_text(kUndefined, kNameWidth)),
      dname1_(kNameWidth, ' ') {}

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
    if (message.type == kCloseRequest) {
      exit_program();
      return;
    }
    if (message.type == kMenuSelect && !command(message.item)) return;
  }
}

bool Shell::command(int item) {
  switch (item) {
    case kStart:
      start_korva();
      break;
    case kExit:
      exit_program();
      return false;
    case kEditInput:
      edit_file(input_name_);
      break;
    case kEditOutput:
      edit_file(output_name_);
      break;
    case kGhostview:
      if (viewer_.kind != ViewerKind::None) programs_.view_page(viewer_, {});
      break;
    case kHelpInput:
      show_input_help();
      break;
    default:
      break;
  }
  return true;
}

void Shell::exit_program() { kit_.close(); }

// Before the first Start there is no file to open; the editor is not started on no name.
void Shell::edit_file(const std::string& name) {
  if (name.empty()) {
    kit_.bell();
    return;
  }
  programs_.edit_text(name);
}

// The description is written into a folder of its own and removed with it after viewing,
// so that no file of the user is ever overwritten or left behind.
void Shell::show_input_help() {
  const HelpFolder folder;
  const std::string file = folder.made() ? in_help(folder.path()) : std::string();
  if (file.empty()) {
    kit_.bell();
    return;
  }
  programs_.edit_text(file);
}

void Shell::set_all_items(bool enabled) {
  for (int item : {kStart, kEditInput, kEditOutput, kGhostview, kHelpInput, kExit}) {
    const bool on = enabled && (item != kGhostview || viewer_.kind != ViewerKind::None);
    kit_.set_menu_state(item, on);
  }
}

}  // namespace korva::shell
