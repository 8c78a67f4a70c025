// The Open CIF dialog: the CIF, the primary reflection, the radiation and the scan items of
// the deck to write.
#include "shell/cif_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace korva::shell {

namespace {
// Builds the Open CIF form and turns its fields into a CifChoice. The constructor fills the
// widgets from a default CifChoice, choice() reads them back, and problem() tests that result and
// gives the first complaint as text. accept() stands between the Ok button and QDialog, so the
// dialog closes as accepted only when problem() returns an empty text. The radiation's spelling is
// not tested here beyond being present; Shell::open_cif parses it.
constexpr int kLargestIndex = 30;                      // the dialog's bound for h, k, l
constexpr double kLowestPsi = -180, kHighestPsi = 360;  // degrees (above 180: synchrotron only)
constexpr double kFewestSteps = 0.01, kMostSteps = 1e8;  // steps per degree
constexpr double kHighestThreshold = 1e9;               // counts per second
const char* kRadiationHint =
    "Cu, Mo or Ag (a tube, its K-alpha lines), a wavelength in Angstrom such as 0.5612, or synchrotron "
    "radiation from a monochromator as sync:LAMBDA:AMONO:H,K,L:FMONO, e.g. sync:0.5612:5.43:1,1,1:58.19";

// Range and decimals are set before the value because Qt clamps and rounds a value when it is set.
// With the initial range of 0 to 99.99, a value of 180 would become 99.99.
QDoubleSpinBox* number_box(double from, double to, int decimals, double value, const QString& suffix, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(from, to);
  box->setDecimals(decimals);
  box->setValue(value);
  box->setSuffix(suffix);
  return box;
}
}  // namespace

CifDialog::CifDialog(QWidget* parent)
    : QDialog(parent),
      cif_(new QLineEdit(this)),
      radiation_(new QComboBox(this)),
      dispersion_(new QComboBox(this)) {
  const CifChoice defaults;
  setWindowTitle("Open CIF");
  auto* browse = new QPushButton("Browse...", this);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getOpenFileName(this, "CIF", cif_->text(), "CIF (*.cif);;All files (*)");
    // A cancelled file dialog returns an empty name, and the path already entered is kept.
    if (!name.isEmpty()) cif_->setText(name);
  });
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(cif_, 1);
  file_row->addWidget(browse);
  auto* hkl_row = new QHBoxLayout;
  // The loop variable is a reference to the pointer, so the new boxes are stored in hkl_ itself.
  for (QSpinBox*& box : hkl_) {
    box = new QSpinBox(this);
    box->setRange(-kLargestIndex, kLargestIndex);
    hkl_row->addWidget(box);
  }
  // The boxes start at 0, so this makes the first suggestion 0 0 2, as problem() refuses 0 0 0.
  hkl_[2]->setValue(2);
  // Editable, so that a wavelength or another sync: text can be typed; choice() therefore reads
  // the text and not the index.
  radiation_->setEditable(true);
  radiation_->addItems({"Cu", "Mo", "Ag", "sync:0.5612:5.43:1,1,1:58.19"});
  radiation_->setToolTip(kRadiationHint);
  auto* radiation_hint = new QLabel("Cu, Mo, Ag, a wavelength (A) or sync:LAMBDA:AMONO:H,K,L:FMONO", this);
  radiation_hint->setEnabled(false);  // drawn greyed, as a hint

  from_ = number_box(kLowestPsi, kHighestPsi, 3, defaults.psi_from, " deg", this);
  to_ = number_box(kLowestPsi, kHighestPsi, 3, defaults.psi_to, " deg", this);
  auto* psi_row = new QHBoxLayout;
  psi_row->addWidget(from_);
  psi_row->addWidget(new QLabel("to", this));
  psi_row->addWidget(to_);
  const QString psi_tip = "The psi range of the scan: within -180..180 degrees (synchrotron radiation: also 0..360)";
  from_->setToolTip(psi_tip);
  to_->setToolTip(psi_tip);
  steps_ = number_box(kFewestSteps, kMostSteps, 2, defaults.steps_per_degree, " per degree", this);
  steps_->setToolTip("Scan steps per degree of psi (50: a step of 0.02 degrees)");
  threshold_ = number_box(0, kHighestThreshold, 3, defaults.threshold, " counts/s", this);
  // Qt shows this text in place of the number at the minimum, here 0. choice() then returns 0,
  // which Shell::open_cif takes as the relative threshold.
  threshold_->setSpecialValueText("5 % of the strongest event");
  threshold_->setToolTip("Events weaker than this are not listed in the report (at the lowest value: 5 % of the "
                         "strongest event in the psi range, which the run finds)");
  // The items must stay in the order of the values of CifChoice::Dispersion, because choice()
  // casts the index to that type.
  dispersion_->addItem("automatic: the tables for Cu, Mo, Ag, else xraylib");
  dispersion_->addItem("xraylib at the wavelength");
  dispersion_->addItem("the program's tables");
  dispersion_->setToolTip("Where f', f'' and the absorption come from: a tube line's own table values or xraylib "
                          "at the radiation's first wavelength (the word xraylib on item 4)");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Ok goes to the checking accept() of this class, Cancel straight to QDialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &CifDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow("CIF:", file_row);
  form->addRow("Primary reflection h k l:", hkl_row);
  form->addRow("Radiation:", radiation_);
  form->addRow("", radiation_hint);
  form->addRow("psi range:", psi_row);
  form->addRow("Steps:", steps_);
  form->addRow("Threshold:", threshold_);
  form->addRow("Dispersion:", dispersion_);
  form->addRow(buttons);
}

CifChoice CifDialog::choice() const {
  CifChoice c;
  c.cif_path = cif_->text().trimmed().toStdString();
  c.hkl = {hkl_[0]->value(), hkl_[1]->value(), hkl_[2]->value()};
  c.radiation = radiation_->currentText().trimmed().toStdString();
  c.psi_from = from_->value();
  c.psi_to = to_->value();
  c.steps_per_degree = steps_->value();
  c.threshold = threshold_->value();
  c.dispersion = static_cast<CifChoice::Dispersion>(dispersion_->currentIndex());
  return c;
}

QString CifDialog::problem() const {
  const CifChoice c = choice();
  if (c.cif_path.empty()) return "Choose the CIF.";
  if (c.hkl == std::array<int, 3>{0, 0, 0}) return "The primary reflection cannot be 0 0 0.";
  if (c.radiation.empty()) return "Give the radiation.";
  // Equal ends are refused as well, since the range would be empty.
  if (!(c.psi_from < c.psi_to)) return "The psi range needs FROM below TO.";
  const bool synchrotron = c.radiation.rfind("sync:", 0) == 0;
  // A range must fit one of the two windows as a whole. 10..350 passes only for synchrotron
  // radiation, and -90..270 fails for any radiation because it fits neither.
  const bool within_half_turns = c.psi_from >= -180 && c.psi_to <= 180;
  const bool within_turn = c.psi_from >= 0 && c.psi_to <= 360;
  if (!within_half_turns && !(synchrotron && within_turn))
    return synchrotron ? "The psi range must lie within -180..180 or 0..360 degrees."
                       : "The psi range must lie within -180..180 degrees for this radiation.";
  return {};
}

void CifDialog::accept() {
  if (const QString why = problem(); !why.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), why);
    // Returning without QDialog::accept leaves the dialog open with the entries as they are, so
    // the user can correct them.
    return;
  }
  QDialog::accept();
}

}  // namespace korva::shell
