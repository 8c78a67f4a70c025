// The Fit dialog: the measured scan and the psi range fitted, which parameters are free and
// how long each measured step was counted.
#include "shell/fit_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>

#include "api/fit_parameters.h"

namespace korva::shell {

namespace {
// Gathers the settings of a fit and hands back only what differs from the deck. The constructor
// fills the widgets from the request and builds one check box per entry of the library's parameter
// table; edits of the scan name, the range or the check boxes then go through enable_ok().
// choice() reads the widgets afresh and compares them with the copy of the request kept in
// request_, so a scan or range left alone stays unset and the fit uses the deck's own. The check
// boxes and the table are tied together by index alone.
constexpr double kShortestTime = 0.001, kLongestTime = 1e6;  // seconds per step
constexpr int kPsiDecimals = 4;                               // degrees

QDoubleSpinBox* psi_box(const std::array<double, 2>& range, double value, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(range[0], range[1]);
  // Set before the value, which the box rounds to its decimals; choice() allows for that rounding.
  box->setDecimals(kPsiDecimals);
  box->setSingleStep(0.1);
  box->setSuffix(" deg");
  box->setValue(value);
  return box;
}
}  // namespace

// The psi boxes are limited to the deck's range and start on its two ends, so the fitted range can
// be narrowed but not widened.
FitDialog::FitDialog(const FitRequest& request, QWidget* parent)
    : QDialog(parent),
      request_(request),
      measured_(new QLineEdit(QString::fromStdString(request.measured), this)),
      from_(psi_box(request.psi_range, request.psi_range[0], this)),
      to_(psi_box(request.psi_range, request.psi_range[1], this)),
      time_(new QDoubleSpinBox(this)) {
  setWindowTitle("Fit");
  auto* layout = new QVBoxLayout(this);
  auto* what = new QLabel("Fits scale * calculated(psi - psi0) + background to a measured scan of " +
                              QFileInfo(QString::fromStdString(request.deck)).fileName() + ".",
                          this);
  layout->addWidget(what);
  measured_->setToolTip("The measured scan: FILE or FILE#SELECTOR (a SPEC scan number, a NeXus entry); "
                        "a relative name is taken in the deck's folder");
  auto* browse = new QPushButton("Browse...", this);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString folder = QFileInfo(QString::fromStdString(request_.deck)).absolutePath();
    const QString name = QFileDialog::getOpenFileName(this, "Measured scan", folder);
    // A cancelled file dialog returns an empty name, which leaves the field as it was.
    if (!name.isEmpty()) measured_->setText(name);
  });
  connect(measured_, &QLineEdit::textChanged, this, [this] { enable_ok(); });
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(measured_, 1);
  file_row->addWidget(browse);
  auto* range_row = new QHBoxLayout;
  range_row->addWidget(from_);
  range_row->addWidget(new QLabel("to", this));
  range_row->addWidget(to_);
  for (QDoubleSpinBox* box : {from_, to_}) connect(box, &QDoubleSpinBox::valueChanged, this, [this] { enable_ok(); });
  auto* scan_form = new QFormLayout;
  scan_form->addRow("Measured scan:", file_row);
  scan_form->addRow("psi range:", range_row);
  layout->addLayout(scan_form);
  layout->addWidget(new QLabel("Free parameters:", this));
  for (const api::FitParameterInfo& p : api::kFitParameterTable) {
    // "eta   mosaic spread (deg; reruns the model)"
    QString what = p.text;
    QStringList notes;
    if (*p.unit != '\0') notes << p.unit;
    if (p.beam != nullptr) notes << "reruns the model";
    if (!notes.isEmpty()) what += " (" + notes.join("; ") + ")";
    // Giving both texts to one arg() call fills them in a single pass, so a percent sign in a
    // parameter's text is not taken for a marker.
    auto* box = new QCheckBox(QString("%1   %2").arg(p.name, what), this);
    box->setChecked(p.free_by_default);
    // Connected after setChecked(), because enable_ok() uses buttons_, which is created only
    // further down; a signal sent now would reach an unset pointer.
    connect(box, &QCheckBox::toggled, this, [this] { enable_ok(); });
    // Pushed in table order: choice() finds the name of box i in entry i of the table, so no entry
    // may be skipped here.
    free_.push_back(box);
    layout->addWidget(box);
  }
  // Its lowest value (0) stands for no time given: the file's own, else one estimated from the
  // scatter of the residuals, as the command line does without --time.
  time_->setRange(0, kLongestTime);
  // With three decimals the smallest time above 0 is 0.001 s, the same as kShortestTime.
  time_->setDecimals(3);
  time_->setSingleStep(1);
  time_->setSpecialValueText("from the file, else estimated");
  time_->setValue(0);
  time_->setSuffix(" s");
  time_->setToolTip("The weights come from counting statistics: N = measured counts/s times this time (at least " +
                    QString::number(kShortestTime) + " s); at 0 the file's own counting time is taken, else one "
                    "estimated from the scatter of the residuals");
  auto* form = new QFormLayout;
  form->addRow("Counting time per step:", time_);
  layout->addLayout(form);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setText("Fit");
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons_);
}

// The deck's own measured scan and whole range are left to the fit (nothing given).
FitChoice FitDialog::choice() const {
  FitChoice c;
  for (std::size_t i = 0; i < free_.size(); ++i)
    if (free_[i]->isChecked()) c.free.push_back(api::kFitParameterTable[i].name);
  // Passed on even when 0; fit_deck() hands it to the fit only when it is above 0.
  c.counting_time = time_->value();
  const QString measured = measured_->text().trimmed();
  // Only a changed name is resolved, against the deck's folder: for /data/a.inp, "b.dat#3" becomes
  // /data/b.dat#3, the selector staying at the end. An absolute name is kept.
  if (measured.toStdString() != request_.measured) {
    const QDir folder = QFileInfo(QString::fromStdString(request_.deck)).absoluteDir();
    c.measured = folder.absoluteFilePath(measured).toStdString();
  }
  const std::array<double, 2> range{from_->value(), to_->value()};
  // Half a unit of the last decimal shown. A deck range ending at 12.34567 appears as 12.3457; the
  // difference of 0.00003 is rounding and must not count as an edit. When either end was really
  // moved, both are given.
  const double tolerance = 0.5 * std::pow(10.0, -kPsiDecimals);
  if (std::abs(range[0] - request_.psi_range[0]) > tolerance || std::abs(range[1] - request_.psi_range[1]) > tolerance)
    c.range = range;
  return c;
}

void FitDialog::enable_ok() {
  // Asks choice() for the free parameters, so the button and the result go by the same reading of
  // the boxes. The strict comparison also refuses a range whose two ends are equal.
  const bool ok = !choice().free.empty() && !measured_->text().trimmed().isEmpty() && from_->value() < to_->value();
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

}  // namespace korva::shell
