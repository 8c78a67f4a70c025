// The main window of the Qt window kit: menu bar of commands, a tool bar (Open CIF, recent
// decks, Fit), the text area of run lines, the plot and report panes, and the status bar with
// the run's progress and its Stop button.
#include "shell/kit_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

#include "shell/plain_text_edit.h"

namespace korva::shell {

namespace {
// Builds the main window and turns what the user does in it into Message values handed to one
// callback, so no deck or fit is run here. The constructor makes the widgets, set_menu adds the
// commands, and set_recent refills the list of decks. Results travel the other way: show_results
// and show_fit fill the plot and the report, then reveal_results unhides their panes.
// show_progress switches the status bar and the tool bar between idle and running.
constexpr int kResultsWidth = 1180, kResultsHeight = 760;  // pixels of the window with the panes
constexpr int kSummaryHeight = 130;                        // pixels of the run lines beside the panes
}

// A free letter is looked for first at the starts of words, then anywhere.
QStringList distinct_mnemonics(const QStringList& texts, const QString& taken_letters) {
  // Letters are compared in lower case, so 'F' and 'f' are one mnemonic.
  QString taken = taken_letters.toLower();
  auto free = [&](const QString& plain, int i) { return plain[i].isLetter() && !taken.contains(plain[i].toLower()); };
  QStringList result;
  for (const QString& text : texts) {
    QString plain = text;
    const int amp = plain.indexOf('&');
    // Only the first '&' is removed; amp is then the index of the letter it marked.
    if (amp >= 0) plain.remove(amp, 1);
    // A text keeps its own mark while that letter is free. The size test must come before free(),
    // since a trailing '&' leaves amp one past the end of plain.
    int at = amp >= 0 && amp < plain.size() && free(plain, amp) ? amp : -1;
    // With 'f' taken by "&File", a later "&Fit scan" becomes "Fit &scan" in this loop, while
    // "&Fit" has no other word start and becomes "F&it" in the next one.
    for (int i = 0; at < 0 && i < plain.size(); ++i)
      if ((i == 0 || !plain[i - 1].isLetter()) && free(plain, i)) at = i;
    for (int i = 0; at < 0 && i < plain.size(); ++i)
      if (free(plain, i)) at = i;
    // With no free letter left, the text stays without a mnemonic and reserves nothing.
    if (at < 0) {
      result << plain;
      continue;
    }
    taken += plain[at].toLower();
    result << plain.left(at) + '&' + plain.mid(at);
  }
  return result;
}

// Widgets are created with this window as parent, so Qt deletes them with it and the raw pointer
// members need no delete.
KitWindow::KitWindow(std::function<void(const Message&)> on_message)
    : on_message_(std::move(on_message)),
      text_area_(new TextArea(this)),
      plot_(new ScanPlot(this)),
      report_(new PlainTextEdit(this)),
      results_(new QSplitter(Qt::Horizontal, this)),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      stop_(new QPushButton("Stop", this)) {
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  results_->addWidget(plot_);
  results_->addWidget(report_);
  // Extra width is shared 3 to 2 between plot and report, the same ratio that reveal_results sets
  // at first.
  results_->setStretchFactor(0, 3);
  results_->setStretchFactor(1, 2);
  results_->hide();
  auto* central = new QSplitter(Qt::Vertical, this);
  central->addWidget(text_area_);
  central->addWidget(results_);
  // Once the panes are shown, extra height goes to them and the run lines keep theirs.
  central->setStretchFactor(0, 0);
  central->setStretchFactor(1, 1);
  setCentralWidget(central);

  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(stop_);
  statusBar()->setSizeGripEnabled(false);
  progress_->setRange(0, 100);
  progress_->setMinimumWidth(380);
  progress_->setTextVisible(true);
  stop_->setToolTip("Stop the run (its report says it was stopped; no page or calculated scan is left)");
  // Keeps the commands inside the window also where the desktop offers a global menu bar.
  menuBar()->setNativeMenuBar(false);

  auto* tools = addToolBar("Decks");
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  open_cif_ = tools->addAction("Open CIF...");
  open_cif_->setShortcut(QKeySequence("Ctrl+O"));
  open_cif_->setToolTip("Write a deck from a CIF (asks for the primary reflection and the radiation) and run it  (Ctrl+O)");
  connect(open_cif_, &QAction::triggered, this, [this] { on_message_({kOpenCif, 0, {}}); });
  recent_ = new QMenu("Recent decks", this);
  auto* recent_button = new QToolButton(this);
  recent_button->setText("Recent decks");
  recent_button->setMenu(recent_);
  // The button has no action of its own: a press opens the list at once.
  recent_button->setPopupMode(QToolButton::InstantPopup);
  tools->addWidget(recent_button);
  tools->addSeparator();
  fit_ = tools->addAction("Fit...");
  fit_->setToolTip("Fit the calculated scan of the last deck to its measured scan (psi offset, scale, background, "
                   "beam values) and show the fitted scan");
  connect(fit_, &QAction::triggered, this, [this] { on_message_({kFit, 0, {}}); });
  energy_scan_ = tools->addAction("Energy scan...");
  energy_scan_->setToolTip("The calculated intensity of the last deck's primary against energy at one psi, with the "
                           "events crossing it; its page is shown in the viewer");
  connect(energy_scan_, &QAction::triggered, this, [this] { on_message_({kEnergyScan, 0, {}}); });
  tools->addSeparator();
  tools->addWidget(new QLabel("I0:", this));
  incident_ = new QLineEdit(this);
  incident_->setPlaceholderText("deck / default");
  incident_->setMaximumWidth(120);
  incident_->setToolTip("Incident intensity I0 of the next runs in counts per mm^2 and second, used when no reference "
                        "reflection gives one. Empty: the deck's incident=, else 2.0E7 (tube, explicit wavelengths) "
                        "or 1.0E8 (synchrotron radiation)");
  tools->addWidget(incident_);
  tools->addWidget(new QLabel("Azimuth reference:", this));
  reference_ = new QLineEdit(this);
  reference_->setPlaceholderText("deck / built-in");
  reference_->setMaximumWidth(110);
  reference_->setToolTip("H K L of the azimuthal reference of the next runs: psi = 0 where the beams' component "
                         "perpendicular to h points along that of the reference, psi growing with a right-handed "
                         "rotation of the crystal about h. Empty: the deck's reference=, else the frame of the "
                         "measured scan's file (SPEC #G0), else the built-in rule. The deck words psi-sense= and "
                         "psi-offset= on the primary-reflection line adapt it");
  tools->addWidget(reference_);
  tools->addWidget(new QLabel("Model:", this));
  model_ = new QComboBox(this);
  model_->addItems({"deck", "mosaic", "dynamical"});
  model_->setToolTip("The model of the next runs: the deck's word model= (deck), the mosaic model, or the "
                     "dynamical model of a perfect-crystal plate (report, CSV and page of the N-beam solution)");
  tools->addWidget(model_);
  tools->addWidget(new QLabel("Thickness:", this));
  thickness_ = new QLineEdit(this);
  thickness_->setPlaceholderText("deck / semi-inf.");
  thickness_->setMaximumWidth(110);
  thickness_->setToolTip("The dynamical model's plate thickness in micrometres. Empty: the deck's thickness=, "
                         "else semi-infinite");
  tools->addWidget(thickness_);
  // These two calls use recent_, open_cif_, fit_ and energy_scan_, so they must stay after the
  // tool bar is built.
  set_recent({});
  show_progress(false);
}

// Each command sits in the menu bar itself, without a drop-down list.
void KitWindow::set_menu(const std::vector<MenuItem>& items) {
  QStringList texts;
  for (const MenuItem& item : items) texts << QString::fromStdString(item.text);
  // One text comes back for each one given, in the same order, so index i still fits both texts
  // and items.
  texts = distinct_mnemonics(texts);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The id is copied because the click handler outlives the items passed in.
    const int id = items[i].id;
    QAction* action = menuBar()->addAction(texts[static_cast<int>(i)]);
    if (!items[i].shortcut.empty()) {
      action->setShortcut(QKeySequence(QString::fromStdString(items[i].shortcut)));
      action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, id] { on_message_({kMenuSelect, id, {}}); });
    actions_[id] = action;
  }
}

QAction* KitWindow::menu_action(int id) const {
  // A lookup with find() adds no empty entry for an unknown id, as operator[] would.
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void KitWindow::set_status(const QString& text) { status_->setText(text); }

void KitWindow::show_results(const api::Simulation& run, const QString& report) {
  plot_->set_simulation(run);
  report_->setPlainText(report);
  reveal_results();
}

void KitWindow::clear_results() {
  // The panes stay visible; only their contents go.
  plot_->clear();
  report_->clear();
}

void KitWindow::show_fit(const api::FitResult& fit, const std::vector<api::Event>& events, const QString& report) {
  plot_->set_fit(fit, events);
  report_->setPlainText(report);
  reveal_results();
}

void KitWindow::reveal_results() {
  // While the panes are visible, nothing is resized, so a window size or splitter position chosen
  // by the user survives the next result.
  if (!results_->isVisible()) {
    results_->show();
    // The window kit gave the text area a minimum height of 250 pixels; without this lower one the
    // splitter could not shrink it to 130.
    text_area_->setMinimumHeight(kSummaryHeight);
    // The window only grows: 800 by 250 becomes 1180 by 760, while a width of 1400 is kept.
    resize(std::max(width(), kResultsWidth), std::max(height(), kResultsHeight));
    // 1180 pixels split into 708 for the plot and 472 for the report; QSplitter scales the sizes
    // to the room it really has.
    results_->setSizes({kResultsWidth * 3 / 5, kResultsWidth * 2 / 5});
    if (auto* central = qobject_cast<QSplitter*>(centralWidget())) central->setSizes({kSummaryHeight, kResultsHeight});
  }
}

void KitWindow::set_recent(const QStringList& decks) {
  // The menu owns the entries it made from texts, so clear() deletes them together with their
  // connections.
  recent_->clear();
  for (const QString& deck : decks) {
    QAction* action = recent_->addAction(QFileInfo(deck).fileName() + "   (" + QFileInfo(deck).path() + ")");
    // The label shows file name and folder, but the message carries the deck's path as given, held
    // by value in the handler.
    connect(action, &QAction::triggered, this, [this, deck] { on_message_({kOpenDeck, 0, deck.toStdString()}); });
  }
  // A greyed entry stands in for an empty list, so the button still opens something.
  if (decks.isEmpty()) recent_->addAction("no decks yet")->setEnabled(false);
}

void KitWindow::show_progress(bool on) {
  progress_->setVisible(on);
  stop_->setVisible(on);
  // Needed at each start, because a click on Stop during the run before left the button disabled.
  stop_->setEnabled(on);
  // The tool bar's ways to start other work are greyed during a run. Its input fields stay
  // editable, as they apply to the next runs.
  open_cif_->setEnabled(!on);
  fit_->setEnabled(!on);
  energy_scan_->setEnabled(!on);
  recent_->setEnabled(!on);
}

// The window is closed by the shell (kit close); a user's request becomes a message.
void KitWindow::closeEvent(QCloseEvent* event) {
  // closing_ is set through allow_close(), which has to be called before close(); otherwise the
  // window stays open and only a kCloseRequest goes out.
  if (closing_) {
    event->accept();
    return;
  }
  event->ignore();
  on_message_({kCloseRequest, 0, {}});
}

}  // namespace korva::shell
