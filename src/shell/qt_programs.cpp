// The editor and the page viewer for the Qt window: built-in windows or an outside viewer.
#include "shell/qt_programs.h"

#include <QEventLoop>
#include <QProcess>

#include "shell/page_view.h"
#include "shell/qt_window_kit.h"
#include "shell/text_editor.h"

namespace korva::shell {

bool run_and_wait(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  process.start(program, arguments);
  if (!process.waitForStarted()) return false;
  if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return true;
}

QWidget* QtPrograms::parent() const { return kit_ != nullptr ? kit_->window() : nullptr; }

void QtPrograms::edit_text(const std::string& path) {
  TextEditor editor(QString::fromStdString(path), parent());
  editor.exec();
}

// An outside viewer gets the page as its one argument; the built-in view converts it.
void QtPrograms::view_page(const Viewer& viewer, const std::string& page) {
  if (viewer.kind == ViewerKind::External) {
    QStringList arguments;
    if (!page.empty()) arguments << QString::fromStdString(page);
    run_and_wait(QString::fromStdString(viewer.path), arguments);
    return;
  }
  if (viewer.kind != ViewerKind::BuiltIn) return;
  PageView view(parent());
  if (!page.empty()) view.show_page(QString::fromStdString(page));
  view.exec();
}

}  // namespace korva::shell
