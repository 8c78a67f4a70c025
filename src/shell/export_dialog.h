// The Export view dialog of a picture: its size in pixels and its resolution.
#pragma once
#include <QDialog>
#include <QSize>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace korva::shell {

class ExportDialog : public QDialog {
public:
  // `screen`: the view's size on the screen (pixels); the dialog starts on it at 300 dpi.
  explicit ExportDialog(const QSize& screen, QWidget* parent = nullptr);
  QSize pixels() const;
  int dpi() const;
  QSpinBox* width_box() const { return width_; }
  QSpinBox* height_box() const { return height_; }
  QSpinBox* dpi_box() const { return dpi_; }
  QLabel* printed() const { return printed_; }

private:
  void width_changed();  // the height follows when the proportions are kept
  void height_changed();
  void dpi_changed();    // the pixels follow: the same printed size at the new resolution
                         // (at first: the view's screen size)
  void show_printed();

  QSize screen_;
  QSpinBox *width_, *height_, *dpi_;
  QCheckBox* keep_;
  QLabel* printed_;
  bool updating_ = false;
  int last_dpi_ = 96;  // the resolution the pixels were last chosen for
};

}  // namespace korva::shell
