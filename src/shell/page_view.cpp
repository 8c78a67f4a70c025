// The built-in page view: the PostScript page turned into a picture by Ghostscript.
#include "shell/page_view.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "run/page_conversion.h"

namespace korva::shell {

PageView::PageView(QWidget* parent) : QDialog(parent), picture_(new QLabel(this)) {
  setWindowTitle("korva-99 page");
  setModal(true);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setText("no page");
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(picture_);
  scroll->setWidgetResizable(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Close, this);
  connect(buttons->button(QDialogButtonBox::Open), &QPushButton::clicked, this, [this] { choose_page(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll);
  layout->addWidget(buttons);
  resize(1000, 760);
}

void PageView::show_page(const QString& page) {
  setWindowTitle(page + " - korva-99");
  const PageConversion made = convert_page(page.toStdString());
  QPixmap pixmap;
  if (made.written.size() == 2) pixmap.load(QString::fromStdString(made.written[1]));
  if (pixmap.isNull()) {
    picture_->setText("page not shown: " + QString::fromStdString(made.note));
    return;
  }
  picture_->setPixmap(pixmap);
}

void PageView::choose_page() {
  const QString page = QFileDialog::getOpenFileName(this, "PostScript page", {}, "PostScript page (*.ps)");
  if (!page.isEmpty()) show_page(page);
}

}  // namespace korva::shell
