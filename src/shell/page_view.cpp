// The built-in page view: the PostScript page turned into a picture by Ghostscript, fitted to
// the window and zoomable.
#include "shell/page_view.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "run/page_conversion.h"

namespace korva::shell {

namespace {
// Keeps the converted page at full size in page_ and shows scaled copies of it in picture_.
// Loading a page resets the zoom, while buttons and Ctrl with the wheel go through set_zoom(),
// which keeps the limits; both ways end in redraw(). As redraw() starts from page_ each time,
// repeated zooming does not blur the picture.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.25, kMaxZoom = 8.0;
}  // namespace

PageView::PageView(QWidget* parent) : QDialog(parent), picture_(new QLabel(this)), scroll_(new QScrollArea(this)) {
  setWindowTitle("korva-99 page");
  setWindowFlag(Qt::Window);
  setModal(false);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setText("no page");
  scroll_->setWidget(picture_);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);
  auto* zoom_in = new QPushButton("Zoom in (+)", this);
  auto* zoom_out = new QPushButton("Zoom out (-)", this);
  auto* fit = new QPushButton("Fit (0)", this);
  zoom_in->setShortcut(QKeySequence(Qt::Key_Plus));
  zoom_out->setShortcut(QKeySequence(Qt::Key_Minus));
  fit->setShortcut(QKeySequence(Qt::Key_0));
  connect(zoom_in, &QPushButton::clicked, this, [this] { set_zoom(zoom_ * kZoomStep); });
  connect(zoom_out, &QPushButton::clicked, this, [this] { set_zoom(zoom_ / kZoomStep); });
  connect(fit, &QPushButton::clicked, this, [this] { set_zoom(1); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Close, this);
  connect(buttons->button(QDialogButtonBox::Open), &QPushButton::clicked, this, [this] { choose_page(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* bar = new QHBoxLayout;
  bar->addWidget(zoom_in);
  bar->addWidget(zoom_out);
  bar->addWidget(fit);
  bar->addStretch(1);
  bar->addWidget(buttons);
  // The viewport is watched rather than the dialog, since redraw() measures the viewport.
  scroll_->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll_);
  layout->addLayout(bar);
  resize(1000, 760);
}

void PageView::show_page(const QString& page) {
  setWindowTitle(page + " - korva-99");
  const PageConversion made = convert_page(page.toStdString());
  QPixmap pixmap;
  // The picture is the second of two written files; with any other count pixmap stays null and the
  // note is shown.
  if (made.written.size() == 2) pixmap.load(QString::fromStdString(made.written[1]));
  // Stored even when null: redraw() then does nothing, so a later zoom or resize leaves the
  // message in place.
  page_ = pixmap;
  if (pixmap.isNull()) {
    picture_->setPixmap({});
    picture_->setText("page not shown: " + QString::fromStdString(made.note));
    return;
  }
  zoom_ = 1;
  redraw();
}

void PageView::set_zoom(double zoom) {
  // From 7 a step in would give 8.75 and is held at 8.
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  redraw();
}

// At zoom 1 the whole page fits the visible part of the scroll area.
void PageView::redraw() {
  if (page_.isNull()) return;
  const QSize room = scroll_->viewport()->size() - QSize(4, 4);
  // The tighter direction decides: a page of 600 x 800 in a room of 1000 x 700 gets 0.875, hence
  // 525 x 700.
  const double fit = std::min(room.width() / double(page_.width()), room.height() / double(page_.height()));
  // At least one pixel each way, even when the viewport is smaller than the margin.
  const QSize size(std::max(1, int(std::lround(page_.width() * fit * zoom_))),
                   std::max(1, int(std::lround(page_.height() * fit * zoom_))));
  picture_->setPixmap(page_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
  // At another zoom the picture keeps its size until the next set_zoom().
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && zoom_ == 1) redraw();
  return QDialog::eventFilter(watched, event);
}

void PageView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QDialog::wheelEvent(event);
    return;
  }
  // A usual wheel notch is 120 units, one full step; 60 units give the square root of it, about
  // 1.118.
  set_zoom(zoom_ * std::pow(kZoomStep, event->angleDelta().y() / 120.0));
  event->accept();
}

void PageView::choose_page() {
  const QString page = QFileDialog::getOpenFileName(this, "PostScript page", {}, "PostScript page (*.ps)");
  // A cancelled dialog gives an empty name, and the present page stays.
  if (!page.isEmpty()) show_page(page);
}

}  // namespace korva::shell
