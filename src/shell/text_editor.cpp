// The built-in text editor: a window of its own to view, edit and save one text file.
#include "shell/text_editor.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "shell/file_checks.h"
#include "shell/plain_text_edit.h"

namespace korva::shell {

// Edits one file in a window: the constructor builds the widgets and then loads the file, and the
// buttons lead to saving or closing. The document's modified flag ties the steps together: loading
// and each successful save clear it, and reloading and closing consult it. Content that fails the
// text check disables both save buttons, and the save methods test that same state, so a direct
// call is refused too.
TextEditor::TextEditor(const QString& path, QWidget* parent)
    : QDialog(parent), path_(path), text_(new PlainTextEdit(this)), note_(new QLabel(this)), remark_(new QLabel(this)) {
  setWindowTitle(QFileInfo(path).fileName() + " - korva-99");
  setWindowFlag(Qt::Window);
  setModal(false);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  note_->setWordWrap(true);
  note_->hide();
  remark_->setWordWrap(true);
  remark_->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
  save_ = buttons->button(QDialogButtonBox::Save);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  save_as_ = buttons->addButton("Save As...", QDialogButtonBox::ActionRole);
  connect(save_as_, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, "Save As", QFileInfo(path_).fileName());
    if (!name.isEmpty()) save_as(name);
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &TextEditor::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note_);
  layout->addWidget(remark_);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(720, 560);
  // Comes last because loading may disable the two save buttons, which must exist by then.
  load();
}

// Binary content is never put into the editor, so it can never be saved back mangled.
void TextEditor::load() {
  // A path that doesn't exist yet skips the check, so a new file opens as an empty text that can
  // be saved.
  const std::string why = QFile::exists(path_) ? text_problem(path_.toStdString()) : std::string();
  if (!why.empty()) {
    note_->setText("This file is not shown: " + QString::fromStdString(why) + ".");
    note_->show();
    text_->clear();
    text_->setReadOnly(true);
    save_->setEnabled(false);
    save_as_->setEnabled(false);
    text_->document()->setModified(false);
    return;
  }
  QFile file(path_);
  if (file.open(QIODevice::ReadOnly)) text_->setPlainText(QString::fromLocal8Bit(file.readAll()));
  text_->document()->setModified(false);
}

// Unsaved edits win over what is on disk: with the flag set, nothing is read.
void TextEditor::reload_if_unchanged() {
  if (!modified()) load();
}

bool TextEditor::modified() const { return text_->document()->isModified(); }
bool TextEditor::can_save() const { return save_->isEnabled(); }
// Asks isHidden rather than isVisible, so the note is also reported before the window itself is
// shown.
QString TextEditor::note() const { return note_->isHidden() ? QString() : note_->text(); }

bool TextEditor::write_to(const QString& path) {
  QSaveFile file(path);
  const QByteArray bytes = text_->toPlainText().toLocal8Bit();
  // The tests run in order and stop at the first failure; a short write counts as one. QSaveFile
  // replaces the target only on commit, so a failure before that leaves the old file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    QMessageBox::warning(this, windowTitle(), "cannot write " + path + ": " + file.errorString());
    return false;
  }
  return true;
}

bool TextEditor::save() {
  if (!can_save() || !write_to(path_)) return false;
  text_->document()->setModified(false);
  return true;
}

bool TextEditor::save_as(const QString& path) {
  if (!can_save() || !write_to(path)) return false;
  // The editor moves to the new path only after the write succeeded; later saves go there.
  path_ = QFileInfo(path).absoluteFilePath();
  setWindowTitle(QFileInfo(path_).fileName() + " - korva-99");
  remark_->hide();  // a remark was about the file edited before
  text_->document()->setModified(false);
  return true;
}

void TextEditor::set_remark(const QString& text) {
  remark_->setText(text);
  remark_->setVisible(!text.isEmpty());
}

QString TextEditor::remark() const { return remark_->isHidden() ? QString() : remark_->text(); }

UnsavedAnswer TextEditor::ask_unsaved() {
  // A set ask_ answers in place of the message box.
  if (ask_) return ask_();
  const auto button = QMessageBox::question(this, windowTitle(), "Save the changes to " + path_ + "?",
                                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  if (button == QMessageBox::Save) return UnsavedAnswer::Save;
  if (button == QMessageBox::Discard) return UnsavedAnswer::Discard;
  // Dismissing the box with Escape also ends here, which keeps the editor open.
  return UnsavedAnswer::Cancel;
}

// Unsaved changes are never dropped without asking.
void TextEditor::reject() {
  if (modified()) {
    const UnsavedAnswer answer = ask_unsaved();
    if (answer == UnsavedAnswer::Cancel) return;
    // A failed save keeps the window open, so the edits aren't lost with it.
    if (answer == UnsavedAnswer::Save && !save()) return;
  }
  QDialog::reject();
}

}  // namespace korva::shell
