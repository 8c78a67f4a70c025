// The window kit on Qt 6 Widgets.
#pragma once
#include <QString>
#include <deque>
#include <memory>

#include "shell/kit_window.h"
#include "shell/window_kit.h"

namespace korva::shell {

// "Name|*.a;*.b|" as a Qt name filter: "Name (*.a *.b)".
QString qt_name_filter(const std::string& filter);

class QtWindowKit : public WindowKit {
public:
  QtWindowKit();
  ~QtWindowKit() override;

  void initialise() override;
  void open_window(const std::string& title, const std::vector<MenuItem>& menu) override;
  void set_menu_state(int item, bool enabled) override;
  void out_status_bar(const std::string& text) override;
  Message next_message() override;
  void clear() override;
  std::string select_file(const std::string& filter, FileDialogKind kind, const std::string& start,
                          const std::string& title) override;
  bool last_dialog_confirmed() const override { return confirmed_; }
  void out_string(int x, int y, const std::string& text) override;
  void bell() override;
  void close() override;
  void run_busy(const std::function<void()>& job) override;

  KitWindow* window() const { return window_.get(); }  // nullptr before open_window

private:
  void take_message(int type, int item);

  std::unique_ptr<KitWindow> window_;
  std::deque<Message> messages_;
  bool waiting_ = false;  // messages are taken only while next_message() waits
  bool confirmed_ = false;
};

}  // namespace korva::shell
