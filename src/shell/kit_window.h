// The main window of the Qt window kit: menu bar of commands, a tool bar (Open CIF, recent
// decks, Fit, Energy scan), the text area of run lines, the plot and report panes, and the status bar with
// the run's progress and its Stop button.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>

#include "shell/scan_plot.h"
#include "shell/text_area.h"
#include "shell/window_kit.h"

class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;

namespace korva::shell {

// The menu texts with distinct mnemonics: a letter already taken by an earlier text moves
// the '&' of a later one to the first free letter starting a word, else to its first free
// letter (the words stay as they are).
QStringList distinct_mnemonics(const QStringList& texts, const QString& taken = {});

class KitWindow : public QMainWindow {
public:
  explicit KitWindow(std::function<void(const Message&)> on_message);
  // Adds the items to the menu bar, each with its shortcut, in this order.
  void set_menu(const std::vector<MenuItem>& items);
  QAction* menu_action(int id) const;  // nullptr for an unknown item
  void set_status(const QString& text);
  QString status() const { return status_->text(); }
  TextArea* text_area() const { return text_area_; }
  ScanPlot* plot() const { return plot_; }
  QPlainTextEdit* report() const { return report_; }
  QProgressBar* progress() const { return progress_; }
  QPushButton* stop_button() const { return stop_; }
  QAction* open_cif_action() const { return open_cif_; }
  QAction* fit_action() const { return fit_; }
  QAction* energy_scan_action() const { return energy_scan_; }
  QMenu* recent_menu() const { return recent_; }
  QLineEdit* incident_field() const { return incident_; }
  QLineEdit* reference_field() const { return reference_; }
  QComboBox* model_field() const { return model_; }
  QLineEdit* thickness_field() const { return thickness_; }
  void allow_close() { closing_ = true; }

  void show_results(const api::Simulation& run, const QString& report);
  void show_fit(const api::FitResult& fit, const std::vector<api::Event>& events, const QString& report);
  void clear_results();  // the plot, its readout and the report emptied
  void set_recent(const QStringList& decks);
  // The progress line and the Stop button, shown during a run only.
  void show_progress(bool on);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void reveal_results();  // the plot and report panes, shown at their first use
  std::function<void(const Message&)> on_message_;
  std::map<int, QAction*> actions_;
  TextArea* text_area_;
  ScanPlot* plot_;
  QPlainTextEdit* report_;
  QSplitter* results_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* stop_;
  QAction* open_cif_;
  QAction* fit_;
  QAction* energy_scan_;
  QMenu* recent_;
  QLineEdit* incident_;
  QLineEdit* reference_;
  QComboBox* model_;       // deck / mosaic / dynamical
  QLineEdit* thickness_;   // the dynamical model's plate, micrometres
  bool closing_ = false;
};

}  // namespace korva::shell
