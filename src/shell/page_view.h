// The built-in page view: the PostScript page turned into a picture by Ghostscript, fitted to
// the window and zoomable.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QScrollArea;

namespace korva::shell {

class PageView : public QDialog {
public:
  explicit PageView(QWidget* parent = nullptr);
  // Converts the page (PDF and PNG beside it) and shows the picture, or why there is none.
  void show_page(const QString& page);
  QLabel* picture() const { return picture_; }
  double zoom() const { return zoom_; }  // 1: the whole page fits the window
  void set_zoom(double zoom);

protected:
  void wheelEvent(QWheelEvent* event) override;  // with Ctrl: zoom
  bool eventFilter(QObject* watched, QEvent* event) override;  // the picture follows the view's size

private:
  void choose_page();
  void redraw();
  QLabel* picture_;
  QScrollArea* scroll_;
  QPixmap page_;
  double zoom_ = 1;
};

}  // namespace korva::shell
