// A plain-text edit that pastes only plain text through its own code (see the header).
#include "shell/plain_text_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>

namespace korva::shell {

PlainTextEdit::PlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

// The middle button never reaches the text control: its press is taken here and its
// release pastes the selection's text at the place clicked (nothing in a read-only text).
void PlainTextEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QPlainTextEdit::mousePressEvent(event);
}

void PlainTextEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton) {
    QPlainTextEdit::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (isReadOnly() || clipboard == nullptr || !clipboard->supportsSelection()) return;
  const QString text = clipboard->text(QClipboard::Selection);
  if (text.isEmpty()) return;
  setTextCursor(cursorForPosition(event->position().toPoint()));
  insertPlainText(text);
  ensureCursorVisible();
}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && source->hasText() && !isReadOnly();
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || isReadOnly() || !source->hasText()) return;
  insertPlainText(source->text());
}

}  // namespace korva::shell
