// The editor and the page viewer for the Qt window: built-in windows or an outside viewer.
#include "shell/qt_programs.h"

#include <QFileInfo>
#include <QProcess>

#include "shell/page_view.h"
#include "shell/qt_window_kit.h"
#include "shell/text_editor.h"

namespace korva::shell {

QString start_detached(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  if (process.startDetached()) return {};
  return program + ": " + process.errorString();
}

QtPrograms::~QtPrograms() {
  for (const QPointer<TextEditor>& editor : editors_) delete editor.data();
  delete page_view_.data();
}

QWidget* QtPrograms::parent() const { return kit_ != nullptr ? kit_->window() : nullptr; }

std::vector<TextEditor*> QtPrograms::editors() const {
  std::vector<TextEditor*> open;
  for (const QPointer<TextEditor>& editor : editors_)
    if (editor && editor->isVisible()) open.push_back(editor.data());
  return open;
}

// One editor window per file, beside the main window; opening the file again raises it.
void QtPrograms::edit_text(const std::string& path, std::shared_ptr<void> keep) {
  const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  std::erase_if(editors_, [](const QPointer<TextEditor>& e) { return e.isNull(); });
  for (const QPointer<TextEditor>& editor : editors_) {
    if (editor->path() == file && editor->isVisible()) {
      editor->reload_if_unchanged();
      editor->raise();
      editor->activateWindow();
      return;
    }
  }
  auto* editor = new TextEditor(file, parent());
  editor->setAttribute(Qt::WA_DeleteOnClose);
  if (keep) {
    editor->set_remark("A temporary copy, removed when this window is closed: Save As... keeps one where you choose.");
    QObject::connect(editor, &QObject::destroyed, [keep = std::move(keep)] {});
  }
  editors_.emplace_back(editor);
  editor->show();
}

// An outside viewer gets the page as its one argument and runs on its own; the built-in view
// is a window of the program's own.
std::string QtPrograms::view_page(const Viewer& viewer, const std::string& page) {
  if (viewer.kind == ViewerKind::External) {
    QStringList arguments;
    if (!page.empty()) arguments << QString::fromStdString(page);
    return start_detached(QString::fromStdString(viewer.path), arguments).toStdString();
  }
  if (viewer.kind != ViewerKind::BuiltIn) return "no PostScript viewer";
  if (!page_view_) {
    page_view_ = new PageView(parent());
    page_view_->setAttribute(Qt::WA_DeleteOnClose);
  }
  if (!page.empty()) page_view_->show_page(QString::fromStdString(page));
  page_view_->show();
  page_view_->raise();
  return {};
}

bool QtPrograms::close_all() {
  for (TextEditor* editor : editors())
    if (!editor->close()) return false;
  if (page_view_) page_view_->close();
  return true;
}

}  // namespace korva::shell
