// The main window of the Qt window kit: menu bar of commands, text area, one-field status bar.
#include "shell/kit_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>

#include "shell/window_kit.h"

namespace korva::shell {

KitWindow::KitWindow(std::function<void(int, int)> on_message)
    : on_message_(std::move(on_message)), text_area_(new TextArea(this)), status_(new QLabel(this)) {
  setCentralWidget(text_area_);
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(false);
  menuBar()->setNativeMenuBar(false);
}

// Each command sits in the menu bar itself, without a drop-down list.
void KitWindow::add_menu_item(int id, const QString& text) {
  QAction* action = menuBar()->addAction(text);
  connect(action, &QAction::triggered, this, [this, id] { on_message_(kMenuSelect, id); });
  actions_[id] = action;
}

QAction* KitWindow::menu_action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void KitWindow::set_status(const QString& text) { status_->setText(text); }

// The window is closed by the shell (kit close); a user's request becomes a message.
void KitWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  event->ignore();
  on_message_(kCloseRequest, 0);
}

}  // namespace korva::shell
