// The built-in text editor: a modal window to view, edit and save one text file.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QPlainTextEdit;

namespace korva::shell {

// What to do with changes that were not saved.
enum class UnsavedAnswer { Save, Discard, Cancel };

class TextEditor : public QDialog {
public:
  // Opens `path` (a missing file gives an empty text that Save creates).
  explicit TextEditor(const QString& path, QWidget* parent = nullptr);
  bool save();  // false (and a note in the window) when the file cannot be written
  bool modified() const;
  QPlainTextEdit* text() const { return text_; }
  // Asked before changes are discarded; a question box unless replaced (tests).
  void set_unsaved_question(std::function<UnsavedAnswer()> ask) { ask_ = std::move(ask); }

  void reject() override;  // Close button, Escape and the window's close box

private:
  void load();
  UnsavedAnswer ask_unsaved();

  QString path_;
  QPlainTextEdit* text_;
  std::function<UnsavedAnswer()> ask_;
};

}  // namespace korva::shell
