// The Fit dialog: which parameters are free and how long each measured step was counted.
#include "shell/fit_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::shell {

namespace {
// Builds one check box for each entry of kFitParameters and a time field, and reads them back as a
// FitChoice. free_ is filled in the order of kFitParameters, so one index serves both. Each toggle
// runs enable_ok(), which asks choice() afresh.
constexpr int kFreeAtFirst = 3;  // psi0, scale, background
constexpr double kShortestTime = 0.001, kLongestTime = 1e6;  // seconds per step
}  // namespace

FitDialog::FitDialog(const QString& deck, QWidget* parent) : QDialog(parent), time_(new QDoubleSpinBox(this)) {
  setWindowTitle("Fit");
  auto* layout = new QVBoxLayout(this);
  auto* what = new QLabel("Fits scale * calculated(psi - psi0) + background to the measured scan of " +
                              QFileInfo(deck).fileName() + ".\nFree parameters:",
                          this);
  layout->addWidget(what);
  int i = 0;
  for (const FitParameterChoice& p : kFitParameters) {
    auto* box = new QCheckBox(QString("%1   %2").arg(p.name, p.text), this);
    // Boxes 0 to 2 start checked; eta, at index 3, is the first that does not.
    box->setChecked(i++ < kFreeAtFirst);
    // Connected after setChecked(), because enable_ok() uses buttons_, which is created only
    // further down.
    connect(box, &QCheckBox::toggled, this, [this] { enable_ok(); });
    free_.push_back(box);
    layout->addWidget(box);
  }
  time_->setRange(kShortestTime, kLongestTime);
  time_->setDecimals(3);
  time_->setValue(1);
  time_->setSuffix(" s");
  time_->setToolTip("The weights come from counting statistics: N = measured counts/s times this time");
  auto* form = new QFormLayout;
  form->addRow("Counting time per step:", time_);
  layout->addLayout(form);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setText("Fit");
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons_);
}

FitChoice FitDialog::choice() const {
  FitChoice c;
  // Names come out in table order, whatever the order of ticking: eta ticked before psi0 still
  // gives psi0, eta.
  for (std::size_t i = 0; i < free_.size(); ++i)
    if (free_[i]->isChecked()) c.free.push_back(kFitParameters[i].name);
  c.counting_time = time_->value();
  return c;
}

// Not needed at the start, since three boxes are already checked then.
void FitDialog::enable_ok() { buttons_->button(QDialogButtonBox::Ok)->setEnabled(!choice().free.empty()); }

}  // namespace korva::shell
