// The built-in text editor: a modal window to view, edit and save one text file.
#include "shell/text_editor.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace korva::shell {

TextEditor::TextEditor(const QString& path, QWidget* parent)
    : QDialog(parent), path_(path), text_(new QPlainTextEdit(this)) {
  setWindowTitle(QFileInfo(path).fileName() + " - korva-99");
  setModal(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
  connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, [this] { save(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &TextEditor::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(720, 560);
  load();
}

void TextEditor::load() {
  QFile file(path_);
  if (file.open(QIODevice::ReadOnly)) text_->setPlainText(QString::fromLocal8Bit(file.readAll()));
  text_->document()->setModified(false);
}

bool TextEditor::modified() const { return text_->document()->isModified(); }

bool TextEditor::save() {
  QSaveFile file(path_);
  const QByteArray bytes = text_->toPlainText().toLocal8Bit();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    QMessageBox::warning(this, windowTitle(), "cannot write " + path_);
    return false;
  }
  text_->document()->setModified(false);
  return true;
}

UnsavedAnswer TextEditor::ask_unsaved() {
  if (ask_) return ask_();
  const auto button = QMessageBox::question(this, windowTitle(), "Save the changes to " + path_ + "?",
                                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  if (button == QMessageBox::Save) return UnsavedAnswer::Save;
  if (button == QMessageBox::Discard) return UnsavedAnswer::Discard;
  return UnsavedAnswer::Cancel;
}

// Unsaved changes are never dropped without asking.
void TextEditor::reject() {
  if (modified()) {
    const UnsavedAnswer answer = ask_unsaved();
    if (answer == UnsavedAnswer::Cancel) return;
    if (answer == UnsavedAnswer::Save && !save()) return;
  }
  QDialog::reject();
}

}  // namespace korva::shell
