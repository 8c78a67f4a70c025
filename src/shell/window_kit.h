// The window kit the shell talks to: one main window with a menu, a status bar, a text
// area and file-selection dialogs. Implemented on Qt (qt_window_kit.h) and by test doubles.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace korva::shell {

// Message types of next_message().
constexpr int kMenuSelect = 2;    // a menu item was chosen; the item number is in `item`
constexpr int kCloseRequest = 9;  // the user asked to close the window

struct Message {
  int type = 0;
  int item = 0;  // menu item number for kMenuSelect
};

struct MenuItem {
  int id = 0;
  std::string text;  // '&' marks the mnemonic letter
};

// What a file dialog is for: an existing file to read, or a name to write to.
enum class FileDialogKind { Open, Save };

class WindowKit {
public:
  virtual ~WindowKit() = default;

  virtual void initialise() = 0;
  // Opens the main window with the menu items (in this order) and a one-field status bar.
  virtual void open_window(const std::string& title, const std::vector<MenuItem>& menu) = 0;
  virtual void set_menu_state(int item, bool enabled) = 0;
  virtual void out_status_bar(const std::string& text) = 0;
  // Blocks until the next message: a chosen menu item or a close request.
  virtual Message next_message() = 0;
  // Empties the window's text area.
  virtual void clear() = 0;
  // File-selection dialog; `filter` in the form "Name|*.a;*.b|". Returns the chosen name,
  // or the start value when the dialog was cancelled (then last_dialog_confirmed() is false).
  virtual std::string select_file(const std::string& filter, FileDialogKind kind,
                                  const std::string& start, const std::string& title) = 0;
  virtual bool last_dialog_confirmed() const = 0;
  // Draws one line of text at (x, y) of the text area, both in 0..10000 of its extent.
  virtual void out_string(int x, int y, const std::string& text) = 0;
  virtual void bell() = 0;
  virtual void close() = 0;

  // Runs `job` on a worker thread and returns when it has ended; meanwhile the window is
  // kept painted and no menu or close message is taken.
  virtual void run_busy(const std::function<void()>& job) = 0;
};

}  // namespace korva::shell
