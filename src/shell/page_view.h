// The built-in page view: the PostScript page turned into a picture by Ghostscript.
#pragma once
#include <QDialog>
#include <QString>

class QLabel;

namespace korva::shell {

class PageView : public QDialog {
public:
  explicit PageView(QWidget* parent = nullptr);
  // Converts the page (PDF and PNG beside it) and shows the picture, or why there is none.
  void show_page(const QString& page);
  QLabel* picture() const { return picture_; }

private:
  void choose_page();
  QLabel* picture_;
};

}  // namespace korva::shell
