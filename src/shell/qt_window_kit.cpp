// The window kit on Qt 6 Widgets.
#include "shell/qt_window_kit.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QThread>
#include <exception>

namespace korva::shell {

namespace {
constexpr int kWindowX = 10, kWindowY = 10;           // pixels
constexpr int kWindowWidth = 800, kWindowHeight = 250;  // pixels of the text area
}  // namespace

QString qt_name_filter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  if (parts.size() < 2) return QString::fromStdString(filter);
  QStringList patterns = parts[1].split(';', Qt::SkipEmptyParts);
  return parts[0] + " (" + patterns.join(' ') + ")";
}

QtWindowKit::QtWindowKit() = default;
QtWindowKit::~QtWindowKit() = default;

void QtWindowKit::initialise() {
  QApplication::setApplicationName("korva-99");
  QApplication::setQuitOnLastWindowClosed(false);
}

void QtWindowKit::open_window(const std::string& title, const std::vector<MenuItem>& menu) {
  window_ = std::make_unique<KitWindow>([this](int type, int item) { take_message(type, item); });
  window_->setWindowTitle(QString::fromStdString(title));
  for (const MenuItem& item : menu) window_->add_menu_item(item.id, QString::fromStdString(item.text));
  window_->move(kWindowX, kWindowY);
  window_->text_area()->setMinimumSize(kWindowWidth, kWindowHeight);
  window_->show();
}

void QtWindowKit::set_menu_state(int item, bool enabled) {
  if (QAction* action = window_->menu_action(item)) action->setEnabled(enabled);
}

void QtWindowKit::out_status_bar(const std::string& text) { window_->set_status(QString::fromStdString(text)); }

Message QtWindowKit::next_message() {
  waiting_ = true;
  while (messages_.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  waiting_ = false;
  const Message message = messages_.front();
  messages_.pop_front();
  return message;
}

void QtWindowKit::take_message(int type, int item) {
  if (waiting_) messages_.push_back({type, item});
}

void QtWindowKit::clear() { window_->text_area()->clear(); }

std::string QtWindowKit::select_file(const std::string& filter, FileDialogKind kind, const std::string& start,
                                     const std::string& title) {
  const QString qtitle = QString::fromStdString(title), qstart = QString::fromStdString(start);
  const QString qfilter = qt_name_filter(filter);
  const QString name = kind == FileDialogKind::Open
                           ? QFileDialog::getOpenFileName(window_.get(), qtitle, qstart, qfilter)
                           : QFileDialog::getSaveFileName(window_.get(), qtitle, qstart, qfilter);
  confirmed_ = !name.isEmpty();
  return confirmed_ ? name.toStdString() : start;
}

void QtWindowKit::out_string(int x, int y, const std::string& text) {
  window_->text_area()->put(x, y, QString::fromStdString(text));
}

void QtWindowKit::bell() { QApplication::beep(); }

void QtWindowKit::close() {
  if (!window_) return;
  window_->allow_close();
  window_->close();
}

// The window keeps painting while the job runs; user input is not delivered meanwhile.
void QtWindowKit::run_busy(const std::function<void()>& job) {
  std::exception_ptr failure;
  std::unique_ptr<QThread> worker(QThread::create([&job, &failure] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker->wait();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace korva::shell
