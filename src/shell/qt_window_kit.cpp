// The window kit on Qt 6 Widgets.
#include "shell/qt_window_kit.h"

#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "shell/cif_dialog.h"
#include "shell/energy_scan_dialog.h"
#include "shell/fit_dialog.h"

namespace korva::shell {

namespace {
// Puts the shell's window calls onto Qt and turns window events into a queue read one message at a
// time. open_window creates the KitWindow, and several other calls rely on it having run.
// KitWindow reports to take_message, which queues only while next_message waits. run_busy moves a
// job to a worker thread and keeps the window alive with an event loop of its own; a quit
// confirmed meanwhile is queued when the job has ended. The recent decks live in QSettings and are
// checked against the disk whenever they are listed.
constexpr int kWindowX = 10, kWindowY = 10;             // pixels
constexpr int kWindowWidth = 800, kWindowHeight = 250;  // pixels of the text area
constexpr int kProgressMilliseconds = 100;              // how often the progress line is redrawn
constexpr int kRecentDecks = 8;
const char* kRecentKey = "recent_decks";
}  // namespace

// "Decks|*.a;*.b" becomes "Decks (*.a *.b)". A text without '|' passes unchanged, and parts after
// the second are ignored.
QString qt_name_filter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  if (parts.size() < 2) return QString::fromStdString(filter);
  QStringList patterns = parts[1].split(';', Qt::SkipEmptyParts);
  return parts[0] + " (" + patterns.join(' ') + ")";
}

QtWindowKit::QtWindowKit() = default;
QtWindowKit::~QtWindowKit() = default;

void QtWindowKit::initialise() {
  // QSettings finds its default store by these two names, so they must be set before the recent
  // decks are first read without a settings file.
  QApplication::setApplicationName("korva-99");
  QApplication::setOrganizationName("korva-99");
  // Closing a window must not end the program by itself; the shell decides that from the messages.
  QApplication::setQuitOnLastWindowClosed(false);
}

void QtWindowKit::open_window(const std::string& title, const std::vector<MenuItem>& menu) {
  window_ = std::make_unique<KitWindow>([this](const Message& message) { take_message(message); });
  quit_items_.clear();
  for (const MenuItem& item : menu)
    if (item.quits) quit_items_.push_back(item.id);
  // The list is checked again each time it opens, just before the user sees it.
  QObject::connect(window_->recent_menu(), &QMenu::aboutToShow, window_.get(), [this] { prune_shown_recent(); });
  window_->setWindowTitle(QString::fromStdString(title));
  window_->set_menu(menu);
  window_->move(kWindowX, kWindowY);
  window_->text_area()->setMinimumSize(kWindowWidth, kWindowHeight);
  window_->set_recent(recent_decks());
  window_->show();
}

void QtWindowKit::set_menu_state(int item, bool enabled) {
  // An unknown item gives nullptr and is ignored.
  if (QAction* action = window_->menu_action(item)) action->setEnabled(enabled);
}

void QtWindowKit::out_status_bar(const std::string& text) { window_->set_status(QString::fromStdString(text)); }

Message QtWindowKit::next_message() {
  // take_message queues clicks only while this flag is set. A message already in the queue, such
  // as the close request left by run_busy, is returned without waiting; otherwise the loop sleeps
  // until events arrive, and further messages from the same round stay for the next call.
  waiting_ = true;
  while (messages_.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  waiting_ = false;
  const Message message = messages_.front();
  messages_.pop_front();
  return message;
}

// Outside next_message() nothing is queued, so no click is ever replayed later; a close
// request or a quitting menu item (Exit, Ctrl+Q) during a run asks whether to stop it.
void QtWindowKit::take_message(const Message& message) {
  const bool quits = message.type == kCloseRequest ||
                     (message.type == kMenuSelect && std::find(quit_items_.begin(), quit_items_.end(), message.item) != quit_items_.end());
  if (quits && running_ != nullptr) {
    if (close_after_run_) return;  // asked and confirmed already
    // The question is asked from within run_busy's event loop, so run_busy cannot return while it
    // is open, and running_ stays valid even if the job ends meanwhile.
    if (ask("korva-99", "A run is under way. Stop it and quit?")) {
      // The flag only asks the job to end; the close request itself follows from run_busy.
      running_->stop = true;
      close_after_run_ = true;
    }
    return;
  }
  if (message.type == kOpenDeck && !QFileInfo(QString::fromStdString(message.path)).isFile()) {
    prune_shown_recent();  // gone since the list opened: dropped, and the status bar says so
    return;
  }
  if (waiting_) messages_.push_back(message);
}

void QtWindowKit::clear() { window_->text_area()->clear(); }

void QtWindowKit::clear_results() { window_->clear_results(); }

std::string QtWindowKit::select_file(const std::string& filter, FileDialogKind kind, const std::string& start,
                                     const std::string& title) {
  const QString qtitle = QString::fromStdString(title), qstart = QString::fromStdString(start);
  const QString qfilter = qt_name_filter(filter);
  const QString name = kind == FileDialogKind::Open
                           ? QFileDialog::getOpenFileName(window_.get(), qtitle, qstart, qfilter)
                           : QFileDialog::getSaveFileName(window_.get(), qtitle, qstart, qfilter);
  // A cancelled dialog gives an empty name and the caller gets `start` back; confirmed_ tells this
  // apart from choosing `start` again.
  confirmed_ = !name.isEmpty();
  return confirmed_ ? name.toStdString() : start;
}

void QtWindowKit::out_string(int x, int y, const std::string& text) {
  window_->text_area()->put(x, y, QString::fromStdString(text));
}

void QtWindowKit::bell() { QApplication::beep(); }

void QtWindowKit::close() {
  if (!window_) return;
  // Must come before close(), or closeEvent would refuse and send a kCloseRequest instead.
  window_->allow_close();
  window_->close();
}

// The window stays live while the job runs (the menu is greyed by the shell): the progress
// line is redrawn from the monitor and the Stop button sets its stop flag.
void QtWindowKit::run_busy(const std::function<void()>& job, RunMonitor& monitor) {
  // An exception leaving the worker thread would end the program, so it is kept here and thrown
  // again on the calling thread.
  std::exception_ptr failure;
  // The job and failure are captured by reference, which holds because this method waits for the
  // thread before it returns.
  std::unique_ptr<QThread> worker(QThread::create([&job, &failure] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  // From here on, take_message answers a request to quit with the question instead of queueing it.
  running_ = &monitor;
  close_after_run_ = false;
  QProgressBar* bar = window_->progress();
  auto redraw = [&] {
    const api::Progress progress = monitor.progress();
    bar->setValue(progress_percent(progress));
    bar->setFormat(QString::fromStdString(progress_text(progress, monitor.elapsed_seconds())));
  };
  // Drawn once before the bar appears, so it does not show the last state of an earlier run.
  redraw();
  window_->show_progress(true);
  QPushButton* stop = window_->stop_button();
  // One click is enough, so the button is disabled until the next run. The handler refers to this
  // run's monitor and is therefore disconnected below.
  const auto stop_connection = QObject::connect(stop, &QPushButton::clicked, stop, [&monitor, stop] {
    monitor.stop = true;
    stop->setEnabled(false);
  });
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, bar, redraw);
  timer.start(kProgressMilliseconds);
  QEventLoop loop;
  // Connected before the start, so that even a job ending at once is noticed: its quit waits in
  // the event queue until loop.exec() runs.
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  // finished is emitted shortly before the thread has really ended, and a QThread must not be
  // deleted while running.
  worker->wait();
  timer.stop();
  QObject::disconnect(stop_connection);
  window_->show_progress(false);
  running_ = nullptr;
  // Queued directly, because take_message would drop it: nobody is waiting in next_message yet.
  if (close_after_run_) messages_.push_back({kCloseRequest, 0, {}});
  // Comes last, so a failed job also leaves the progress line hidden and running_ cleared.
  if (failure) std::rethrow_exception(failure);
}

void QtWindowKit::show_note(NoteKind kind, const std::string& title, const std::string& text) {
  const QString qtext = QString::fromStdString(text);
  // With a sink set, the note goes there without its title and no box opens.
  if (note_sink_) {
    note_sink_(kind, qtext);
    return;
  }
  QMessageBox box(kind == NoteKind::Error ? QMessageBox::Warning : QMessageBox::Information,
                  QString::fromStdString(title), qtext, QMessageBox::Ok, window_.get());
  box.exec();
}

bool QtWindowKit::ask(const std::string& title, const std::string& question) {
  const QString qquestion = QString::fromStdString(question);
  if (answer_) return answer_(qquestion);
  // No is the default button, and anything other than Yes counts as no.
  return QMessageBox::question(window_.get(), QString::fromStdString(title), qquestion,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtWindowKit::show_simulation(const api::Simulation& simulation, const std::string& report) {
  window_->show_results(simulation, QString::fromStdString(report));
}

QStringList QtWindowKit::stored_recent() const {
  // A settings file, when set, replaces the application's default store. A missing key reads as an
  // empty list.
  const std::unique_ptr<QSettings> settings =
      settings_file_.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(settings_file_, QSettings::IniFormat);
  return settings->value(kRecentKey).toStringList();
}

void QtWindowKit::store_recent(const QStringList& decks) {
  const std::unique_ptr<QSettings> settings =
      settings_file_.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(settings_file_, QSettings::IniFormat);
  settings->setValue(kRecentKey, decks);
}

QStringList QtWindowKit::recent_decks() {
  const QStringList stored = stored_recent();
  QStringList decks;
  for (const QString& deck : stored)
    if (QFileInfo(deck).isFile()) decks << deck;
  // Written back only when a deck was dropped: three stored and two found are saved, three and
  // three are not.
  if (decks.size() != stored.size()) store_recent(decks);
  return decks;
}

// A deck that vanished while the list was shown is dropped and named in the status bar.
void QtWindowKit::prune_shown_recent() {
  // The names must be gathered before recent_decks() runs, because that call removes the vanished
  // decks from the store.
  QStringList gone;
  for (const QString& deck : stored_recent())
    if (!QFileInfo(deck).isFile()) gone << QFileInfo(deck).fileName();
  const QStringList decks = recent_decks();
  window_->set_recent(decks);
  if (!gone.isEmpty())
    out_status_bar("recent decks: " + gone.join(", ").toStdString() + (gone.size() == 1 ? " no longer exists" : " no longer exist") +
                   " (removed from the list)");
}

void QtWindowKit::add_recent(const std::string& deck) {
  QStringList decks = recent_decks();
  const QString path = QFileInfo(QString::fromStdString(deck)).absoluteFilePath();
  // Removing first moves a known deck to the front instead of listing it twice. With eight stored,
  // a new deck makes nine and the oldest drops out. The absolute path lets a relative spelling
  // match too.
  decks.removeAll(path);
  decks.prepend(path);
  while (decks.size() > kRecentDecks) decks.removeLast();
  store_recent(decks);
  if (window_) window_->set_recent(decks);
}

std::string QtWindowKit::run_incident() const {
  // The text is handed on unparsed, only trimmed; it is empty without a window as well as for an
  // empty field.
  return window_ ? window_->incident_field()->text().trimmed().toStdString() : std::string();
}

std::string QtWindowKit::run_reference() const {
  return window_ ? window_->reference_field()->text().trimmed().toStdString() : std::string();
}

std::string QtWindowKit::run_model() const {
  if (!window_) return {};
  // The indices follow the order in which KitWindow fills the box: 0 is "deck" and gives an empty
  // text, so a change there must be made here too.
  const int i = window_->model_field()->currentIndex();
  return i == 1 ? "mosaic" : i == 2 ? "dynamical" : "";
}

std::string QtWindowKit::run_thickness() const {
  return window_ ? window_->thickness_field()->text().trimmed().toStdString() : std::string();
}

std::optional<CifChoice> QtWindowKit::choose_cif() {
  CifDialog dialog(window_.get());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.choice();
}

std::optional<FitChoice> QtWindowKit::choose_fit(const FitRequest& request) {
  // A set fit_answer_ replaces the dialog and is not given the request, unlike energy_scan_answer_
  // below.
  if (fit_answer_) return fit_answer_();
  FitDialog dialog(request, window_.get());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.choice();
}

void QtWindowKit::show_fit(const api::FitResult& fit, const std::vector<api::Event>& events, const std::string& report) {
  window_->show_fit(fit, events, QString::fromStdString(report));
}

std::optional<EnergyScanChoice> QtWindowKit::choose_energy_scan(const EnergyScanRequest& request) {
  if (energy_scan_answer_) return energy_scan_answer_(request);
  EnergyScanDialog dialog(request, window_.get());
  // An empty result means the dialog was cancelled; the choice is read while the dialog still
  // exists.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.choice();
}

}  // namespace korva::shell
