// Test doubles of the window kit and of the outside programs: scripted answers, recorded calls.
#pragma once
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/outside_programs.h"
#include "shell/window_kit.h"

namespace korva::shell::testing {

struct DialogAnswer {
  std::string name;
  bool confirmed = true;
};

class FakeWindowKit : public WindowKit {
public:
  std::deque<Message> messages;     // next_message() gives these, then a close request
  std::deque<DialogAnswer> dialogs;  // select_file() gives these, then a cancellation

  std::vector<std::string> statuses;                  // every status-bar text, in order
  std::map<int, bool> menu;                           // current state of each item
  std::map<int, std::string> shown;                   // text area now: y -> text
  std::vector<std::pair<int, std::string>> written;   // every out_string: y, text
  std::vector<std::string> dialog_titles;
  std::vector<std::string> menu_texts;
  std::map<int, bool> menu_during_run;
  std::string status_during_run;
  bool run_on_worker = false;
  int bells = 0, runs = 0;
  bool initialised = false, opened = false, closed = false;

  void initialise() override { initialised = true; }
  void open_window(const std::string& title, const std::vector<MenuItem>& items) override {
    opened = !title.empty();
    for (const MenuItem& item : items) {
      menu[item.id] = true;
      menu_texts.push_back(item.text);
    }
  }
  void set_menu_state(int item, bool enabled) override { menu[item] = enabled; }
  void out_status_bar(const std::string& text) override { statuses.push_back(text); }
  Message next_message() override {
    if (messages.empty()) return {kCloseRequest, 0};
    const Message m = messages.front();
    messages.pop_front();
    return m;
  }
  void clear() override { shown.clear(); }
  std::string select_file(const std::string&, FileDialogKind, const std::string& start,
                          const std::string& title) override {
    dialog_titles.push_back(title);
    confirmed_ = !dialogs.empty() && dialogs.front().confirmed;
    const std::string name = dialogs.empty() ? start : dialogs.front().name;
    if (!dialogs.empty()) dialogs.pop_front();
    return confirmed_ ? name : start;
  }
  bool last_dialog_confirmed() const override { return confirmed_; }
  void out_string(int, int y, const std::string& text) override {
    shown[y] = text;
    written.emplace_back(y, text);
  }
  void bell() override { ++bells; }
  void close() override { closed = true; }
  void run_busy(const std::function<void()>& job) override {
    ++runs;
    menu_during_run = menu;
    status_during_run = statuses.empty() ? std::string() : statuses.back();
    const auto caller = std::this_thread::get_id();
    std::thread worker([&] {
      run_on_worker = std::this_thread::get_id() != caller;
      job();
    });
    worker.join();
  }

  // The text the last out_string put at height y, or "" when none.
  std::string last_at(int y) const {
    for (auto it = written.rbegin(); it != written.rend(); ++it)
      if (it->first == y) return it->second;
    return {};
  }

private:
  bool confirmed_ = false;
};

// One call of the editor: the file, what the window showed then, and the file's lines.
struct EditCall {
  std::string path;
  std::map<int, std::string> window;
  std::vector<std::string> lines;
};

struct PageCall {
  ViewerKind kind;
  std::string page;
};

class FakePrograms : public OutsidePrograms {
public:
  explicit FakePrograms(const FakeWindowKit& kit) : kit_(kit) {}
  std::vector<EditCall> edits;
  std::vector<PageCall> pages;

  void edit_text(const std::string& path) override {
    EditCall call{path, kit_.shown, {}};
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) call.lines.push_back(line);
    edits.push_back(std::move(call));
  }
  void view_page(const Viewer& viewer, const std::string& page) override {
    pages.push_back({viewer.kind, page});
  }

private:
  const FakeWindowKit& kit_;
};

}  // namespace korva::shell::testing
