// The main window of the Qt window kit: menu bar of commands, text area, one-field status bar.
#pragma once
#include <QLabel>
#include <QMainWindow>
#include <functional>
#include <map>

#include "shell/text_area.h"

class QAction;

namespace korva::shell {

class KitWindow : public QMainWindow {
public:
  explicit KitWindow(std::function<void(int type, int item)> on_message);
  void add_menu_item(int id, const QString& text);
  QAction* menu_action(int id) const;  // nullptr for an unknown item
  void set_status(const QString& text);
  QString status() const { return status_->text(); }
  TextArea* text_area() const { return text_area_; }
  void allow_close() { closing_ = true; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  std::function<void(int, int)> on_message_;
  std::map<int, QAction*> actions_;
  TextArea* text_area_;
  QLabel* status_;
  bool closing_ = false;
};

}  // namespace korva::shell
