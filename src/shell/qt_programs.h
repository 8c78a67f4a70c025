// The editor and the page viewer for the Qt window: built-in windows or an outside viewer.
#pragma once
#include <QStringList>

#include "shell/outside_programs.h"

class QWidget;

namespace korva::shell {

class QtWindowKit;

// Starts `program` with `arguments` (no shell in between) and waits until it ends, with the
// window kept painted; false when it could not be started.
bool run_and_wait(const QString& program, const QStringList& arguments);

class QtPrograms : public OutsidePrograms {
public:
  // The editor and the page view open over the kit's main window (none: on their own).
  explicit QtPrograms(const QtWindowKit* kit = nullptr) : kit_(kit) {}
  void edit_text(const std::string& path) override;
  void view_page(const Viewer& viewer, const std::string& page) override;

private:
  QWidget* parent() const;
  const QtWindowKit* kit_;
};

}  // namespace korva::shell
