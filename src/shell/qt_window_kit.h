// The window kit on Qt 6 Widgets.
#pragma once
#include <QString>
#include <deque>
#include <functional>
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
  void clear_results() override;
  std::string select_file(const std::string& filter, FileDialogKind kind, const std::string& start,
                          const std::string& title) override;
  bool last_dialog_confirmed() const override { return confirmed_; }
  void out_string(int x, int y, const std::string& text) override;
  void bell() override;
  void close() override;
  void run_busy(const std::function<void()>& job, RunMonitor& monitor) override;
  void show_note(NoteKind kind, const std::string& title, const std::string& text) override;
  bool ask(const std::string& title, const std::string& question) override;
  void show_simulation(const api::Simulation& simulation, const std::string& report) override;
  void add_recent(const std::string& deck) override;
  std::optional<CifChoice> choose_cif() override;
  std::string run_incident() const override;
  std::string run_reference() const override;
  std::string run_model() const override;
  std::string run_thickness() const override;
  std::optional<FitChoice> choose_fit(const FitRequest& request) override;
  void show_fit(const api::FitResult& fit, const std::vector<api::Event>& events, const std::string& report) override;
  std::optional<EnergyScanChoice> choose_energy_scan(const EnergyScanRequest& request) override;

  KitWindow* window() const { return window_.get(); }  // nullptr before open_window

  // Tests answer the dialogs in place of a user: questions, notes (recorded), Open CIF and Fit.
  void set_question(std::function<bool(const QString&)> answer) { answer_ = std::move(answer); }
  void set_note_sink(std::function<void(NoteKind, const QString&)> sink) { note_sink_ = std::move(sink); }
  void set_fit_answer(std::function<std::optional<FitChoice>()> answer) { fit_answer_ = std::move(answer); }
  void set_energy_scan_answer(std::function<std::optional<EnergyScanChoice>(const EnergyScanRequest&)> answer) {
    energy_scan_answer_ = std::move(answer);
  }
  // Where the recent decks are kept (QSettings file); the user's settings when not set.
  void set_settings_file(const QString& file) { settings_file_ = file; }
  // The recent decks whose files exist (the others are dropped from the settings).
  QStringList recent_decks();

private:
  void take_message(const Message& message);
  QStringList stored_recent() const;
  void store_recent(const QStringList& decks);
  void prune_shown_recent();  // before the list opens: drops decks that vanished, says so

  std::unique_ptr<KitWindow> window_;
  std::deque<Message> messages_;
  bool waiting_ = false;         // menu messages are taken only while next_message() waits
  RunMonitor* running_ = nullptr;  // the monitor of the run under way
  bool close_after_run_ = false;
  bool confirmed_ = false;
  std::function<bool(const QString&)> answer_;
  std::function<void(NoteKind, const QString&)> note_sink_;
  std::function<std::optional<FitChoice>()> fit_answer_;
  std::function<std::optional<EnergyScanChoice>(const EnergyScanRequest&)> energy_scan_answer_;
  QString settings_file_;
  std::vector<int> quit_items_;  // menu items that quit (they ask during a run)
};

}  // namespace korva::shell
