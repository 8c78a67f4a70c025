// The Open CIF dialog: the CIF, the primary reflection and the radiation of the deck to write.
#include "shell/cif_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace korva::shell {

namespace {
// Collects the CIF path, the primary reflection and the radiation, and closes with OK only when
// they pass a first check. OK leads to the dialog's own accept, which tests what choice() returns
// before handing over to QDialog::accept. The radiation is only tested for being empty here.
constexpr int kLargestIndex = 30;  // the dialog's bound for h, k, l
}

CifDialog::CifDialog(QWidget* parent) : QDialog(parent), cif_(new QLineEdit(this)), radiation_(new QComboBox(this)) {
  setWindowTitle("Open CIF");
  auto* browse = new QPushButton("Browse...", this);
  connect(browse, &QPushButton::clicked, this, [this] {
    // A cancelled file dialog returns an empty name, and the path already entered is kept.
    const QString name = QFileDialog::getOpenFileName(this, "CIF", cif_->text(), "CIF (*.cif);;All files (*)");
    if (!name.isEmpty()) cif_->setText(name);
  });
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(cif_, 1);
  file_row->addWidget(browse);
  auto* hkl_row = new QHBoxLayout;
  // The loop takes references to the pointers, so each new box is stored in hkl_.
  for (QSpinBox*& box : hkl_) {
    box = new QSpinBox(this);
    box->setRange(-kLargestIndex, kLargestIndex);
    hkl_row->addWidget(box);
  }
  // The boxes start at 0, so this makes the default 0 0 2; 0 0 0 would be refused.
  hkl_[2]->setValue(2);
  radiation_->setEditable(true);
  radiation_->addItems({"Cu", "Mo", "Ag"});
  radiation_->setToolTip("Cu, Mo, Ag, a wavelength in Angstrom, or sync:LAMBDA:AMONO:H,K,L:FMONO");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CifDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow("CIF:", file_row);
  form->addRow("Primary reflection h k l:", hkl_row);
  form->addRow("Radiation:", radiation_);
  form->addRow(buttons);
}

CifChoice CifDialog::choice() const {
  // The radiation is trimmed, so blanks alone count as empty; the path is taken as typed.
  return {cif_->text().toStdString(), {hkl_[0]->value(), hkl_[1]->value(), hkl_[2]->value()},
          radiation_->currentText().trimmed().toStdString()};
}

void CifDialog::accept() {
  const CifChoice c = choice();
  QString why;
  if (c.cif_path.empty()) why = "Choose the CIF.";
  else if (c.hkl == std::array<int, 3>{0, 0, 0}) why = "The primary reflection cannot be 0 0 0.";
  else if (c.radiation.empty()) why = "Give the radiation.";
  // Only the first problem is shown, and returning without the base accept keeps the dialog open.
  if (!why.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), why);
    return;
  }
  QDialog::accept();
}

}  // namespace korva::shell
