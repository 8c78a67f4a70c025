// Test doubles of the window kit and of the outside programs: scripted answers, recorded calls.
#pragma once
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <optional>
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
  std::vector<std::string> dialog_starts;             // the start value of each file dialog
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
    if (messages.empty()) return {kCloseRequest, 0, {}};
    const Message m = messages.front();
    messages.pop_front();
    return m;
  }
  void clear() override { shown.clear(); }
  int results_cleared = 0;
  int simulations_when_cleared = 0;  // simulations shown before the last clear_results()
  void clear_results() override {
    ++results_cleared;
    simulations_when_cleared = simulations_shown;
  }
  std::string select_file(const std::string&, FileDialogKind, const std::string& start,
                          const std::string& title) override {
    dialog_titles.push_back(title);
    dialog_starts.push_back(start);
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
  // The run on a worker thread; with stop_on_progress, the stop flag is set as soon as the
  // run reports progress (as a Stop press would).
  bool stop_on_progress = false;
  int progress_seen = 0;
  void run_busy(const std::function<void()>& job, RunMonitor& monitor) override {
    ++runs;
    menu_during_run = menu;
    status_during_run = statuses.empty() ? std::string() : statuses.back();
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::thread worker([&] {
      run_on_worker = std::this_thread::get_id() != caller;
      job();
      done = true;
    });
    while (!done) {
      const api::Progress p = monitor.progress();
      if (p.search > 0 || p.scan > 0 || p.events > 0) {
        ++progress_seen;
        if (stop_on_progress) monitor.stop = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
  }

  struct Note {
    NoteKind kind;
    std::string title, text;
  };
  std::vector<Note> notes;
  void show_note(NoteKind kind, const std::string& title, const std::string& text) override {
    notes.push_back({kind, title, text});
  }
  std::deque<bool> answers;  // ask() gives these, then no
  std::vector<std::string> questions;
  bool ask(const std::string&, const std::string& question) override {
    questions.push_back(question);
    const bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  int simulations_shown = 0;
  api::Simulation last_simulation;
  std::string last_report;
  void show_simulation(const api::Simulation& simulation, const std::string& report) override {
    ++simulations_shown;
    last_simulation = simulation;
    last_report = report;
  }
  std::string reference;  // the azimuth-reference field
  std::string run_reference() const override { return reference; }
  std::string model, thickness;  // the model choice ("", "mosaic", "dynamical") and the thickness field
  std::string run_model() const override { return model; }
  std::string run_thickness() const override { return thickness; }
  std::vector<std::string> recent;
  void add_recent(const std::string& deck) override { recent.push_back(deck); }
  std::optional<CifChoice> cif_choice;
  std::optional<CifChoice> choose_cif() override { return cif_choice; }
  std::optional<FitChoice> fit_choice;  // the Fit dialog's answer (cancelled when none)
  std::vector<std::string> fit_decks;   // the deck each Fit dialog was shown for
  std::vector<FitRequest> fit_requests;
  std::optional<FitChoice> choose_fit(const FitRequest& request) override {
    fit_decks.push_back(request.deck);
    fit_requests.push_back(request);
    return fit_choice;
  }
  std::optional<EnergyScanChoice> energy_scan_choice;  // the Energy scan dialog's answer (cancelled when none)
  std::vector<EnergyScanRequest> energy_scan_requests;
  std::optional<EnergyScanChoice> choose_energy_scan(const EnergyScanRequest& request) override {
    energy_scan_requests.push_back(request);
    return energy_scan_choice;
  }
  int fits_shown = 0;
  api::FitResult last_fit;
  std::vector<api::Event> last_fit_events;
  void show_fit(const api::FitResult& fit, const std::vector<api::Event>& events, const std::string& report) override {
    ++fits_shown;
    last_fit = fit;
    last_fit_events = events;
    last_report = report;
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

  void edit_text(const std::string& path, std::shared_ptr<void> = nullptr) override {
    EditCall call{path, kit_.shown, {}};
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) call.lines.push_back(line);
    edits.push_back(std::move(call));
  }
  std::string view_page(const Viewer& viewer, const std::string& page) override {
    pages.push_back({viewer.kind, page});
    return {};
  }
  std::deque<bool> close_answers;  // close_all() gives these, then true
  int close_calls = 0;
  bool close_all() override {
    ++close_calls;
    const bool closed = close_answers.empty() || close_answers.front();
    if (!close_answers.empty()) close_answers.pop_front();
    return closed;
  }

private:
  const FakeWindowKit& kit_;
};

}  // namespace korva::shell::testing
