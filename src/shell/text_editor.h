// The built-in text editor: a window of its own to view, edit and save one text file.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korva::shell {

// What to do with changes that were not saved.
enum class UnsavedAnswer { Save, Discard, Cancel };

class TextEditor : public QDialog {
public:
  // Opens `path` (a missing file gives an empty text that Save creates). A file that is not
  // text is not shown: the editor says why and cannot save.
  explicit TextEditor(const QString& path, QWidget* parent = nullptr);
  bool save();  // false (and a note in the window) when the file cannot be written
  // Writes the text to `path` and edits that file from then on; false (and a note) when it
  // cannot be written. The Save As button asks for the name.
  bool save_as(const QString& path);
  // A line above the text about the file (for example that it is a temporary copy).
  void set_remark(const QString& text);
  QString remark() const;
  bool modified() const;
  bool can_save() const;
  const QString& path() const { return path_; }
  QPlainTextEdit* text() const { return text_; }
  QString note() const;  // why the file is not shown, or empty
  // Reads the file again unless there are unsaved changes (a run rewrote it).
  void reload_if_unchanged();
  // Asked before changes are discarded; a question box unless replaced (tests).
  void set_unsaved_question(std::function<UnsavedAnswer()> ask) { ask_ = std::move(ask); }

  void reject() override;  // Close button, Escape and the window's close box

private:
  void load();
  bool write_to(const QString& path);
  UnsavedAnswer ask_unsaved();

  QString path_;
  QPlainTextEdit* text_;
  QLabel* note_;
  QLabel* remark_;
  QPushButton* save_;
  QPushButton* save_as_;
  std::function<UnsavedAnswer()> ask_;
};

}  // namespace korva::shell
