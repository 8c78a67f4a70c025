// The Export view dialog of a picture: its size in pixels and its resolution.
#include "shell/export_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <cmath>

namespace korva::shell {

namespace {
// Keeps width, height and resolution consistent while the user edits any one of them. Each box has
// a handler that adjusts the others and then refreshes the printed size. As setting a box from
// code emits the same signal as typing, the handlers share the updating_ flag to ignore changes
// they cause themselves. last_dpi_ remembers which resolution the present pixels belong to, so a
// new one can be applied as a ratio.
constexpr int kPrintDpi = 300;     // the starting resolution: good enough for print
constexpr int kLowestDpi = 36, kHighestDpi = 2400;
constexpr int kLargestSide = 20000;  // pixels
constexpr double kCentimetresPerInch = 2.54;

QSpinBox* box(int from, int to, const QString& suffix, QWidget* parent) {
  auto* b = new QSpinBox(parent);
  b->setRange(from, to);
  b->setSuffix(suffix);
  b->setAccelerated(true);
  return b;
}
}  // namespace

// The view's size is raised to at least 1 by 1, since the handlers divide by its width and height.
ExportDialog::ExportDialog(const QSize& screen, QWidget* parent)
    : QDialog(parent),
      screen_(screen.expandedTo(QSize(1, 1))),
      width_(box(1, kLargestSide, " px", this)),
      height_(box(1, kLargestSide, " px", this)),
      dpi_(box(kLowestDpi, kHighestDpi, " dpi", this)),
      keep_(new QCheckBox("Keep the view's proportions", this)),
      printed_(new QLabel(this)) {
  setWindowTitle("Export the view");
  keep_->setChecked(true);
  dpi_->setToolTip("Written into the picture; the texts print at their size on the screen "
                   "(96 dpi: the picture as on the screen, 300 dpi or more: for print)");
  auto* form = new QFormLayout(this);
  form->addRow("Width:", width_);
  form->addRow("Height:", height_);
  form->addRow("", keep_);
  form->addRow("Resolution:", dpi_);
  form->addRow("Printed size:", printed_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  width_->setValue(screen_.width());
  height_->setValue(screen_.height());
  dpi_->setValue(kPrintDpi);
  // Called by hand because the signals are not connected yet. It scales the screen's pixels from
  // 96 to 300 dpi: a view of 800 x 600 starts at 2500 x 1875.
  dpi_changed();
  connect(width_, &QSpinBox::valueChanged, this, [this] { width_changed(); });
  connect(height_, &QSpinBox::valueChanged, this, [this] { height_changed(); });
  connect(dpi_, &QSpinBox::valueChanged, this, [this] { dpi_changed(); });
}

QSize ExportDialog::pixels() const { return {width_->value(), height_->value()}; }
int ExportDialog::dpi() const { return dpi_->value(); }

void ExportDialog::width_changed() {
  if (updating_) return;
  updating_ = true;
  // The ratio comes from the screen size, not from the present boxes, so rounding does not build
  // up over many edits. For a view of 800 x 600, a width of 1000 gives a height of 750.
  if (keep_->isChecked())
    height_->setValue(static_cast<int>(std::lround(width_->value() * double(screen_.height()) / screen_.width())));
  updating_ = false;
  show_printed();
}

void ExportDialog::height_changed() {
  // Without this return, the height set by width_changed() would come back here and overwrite the
  // width being typed with a rounded one.
  if (updating_) return;
  updating_ = true;
  if (keep_->isChecked())
    width_->setValue(static_cast<int>(std::lround(height_->value() * double(screen_.width()) / screen_.height())));
  updating_ = false;
  show_printed();
}

void ExportDialog::dpi_changed() {
  if (updating_) return;
  updating_ = true;
  const double scale = dpi_->value() / double(last_dpi_);
  // Both sides are scaled by the same factor, whether or not the proportions are kept.
  const QSize from = pixels();
  width_->setValue(static_cast<int>(std::lround(from.width() * scale)));
  height_->setValue(static_cast<int>(std::lround(from.height() * scale)));
  // Updated only after the scale is taken, so that the next change starts from here: 300 to 600
  // dpi then doubles the pixels.
  last_dpi_ = dpi_->value();
  updating_ = false;
  show_printed();
}

void ExportDialog::show_printed() {
  // At 300 dpi, 2500 pixels print as 21.2 cm.
  const double per_pixel = kCentimetresPerInch / dpi_->value();
  printed_->setText(QString("%1 x %2 cm").arg(width_->value() * per_pixel, 0, 'f', 1).arg(height_->value() * per_pixel, 0, 'f', 1));
}

}  // namespace korva::shell
