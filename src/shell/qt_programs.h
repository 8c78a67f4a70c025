// The editor and the page viewer for the Qt window: built-in windows or an outside viewer.
#pragma once
#include <QPointer>
#include <QStringList>
#include <vector>

#include "shell/outside_programs.h"
#include "shell/page_view.h"
#include "shell/text_editor.h"

class QWidget;

namespace korva::shell {

class QtWindowKit;

// Starts `program` with `arguments` (no shell in between) on its own, without waiting for
// it; returns why it could not be started, or an empty text.
QString start_detached(const QString& program, const QStringList& arguments);

class QtPrograms : public OutsidePrograms {
public:
  // The editors and the page view belong to the kit's main window (none: on their own).
  explicit QtPrograms(const QtWindowKit* kit = nullptr) : kit_(kit) {}
  ~QtPrograms() override;
  void edit_text(const std::string& path, std::shared_ptr<void> keep = nullptr) override;
  std::string view_page(const Viewer& viewer, const std::string& page) override;
  bool close_all() override;

  std::vector<TextEditor*> editors() const;  // the editors open now
  PageView* page_view() const { return page_view_; }

private:
  QWidget* parent() const;
  const QtWindowKit* kit_;
  std::vector<QPointer<TextEditor>> editors_;
  QPointer<PageView> page_view_;
};

}  // namespace korva::shell
