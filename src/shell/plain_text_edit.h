// A plain-text edit that pastes only plain text through its own code: the middle-button
// selection and dropped or pasted data become text inserted at the cursor, so Qt's own
// insertion of clipboard data (which can crash on the X selection) is never reached.
#pragma once
#include <QPlainTextEdit>

namespace korva::shell {

class PlainTextEdit : public QPlainTextEdit {
public:
  explicit PlainTextEdit(QWidget* parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace korva::shell
