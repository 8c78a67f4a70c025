// The Energy scan dialog: the azimuth psi and the energies FROM:TO:STEP of a scan of the deck.
#include "shell/energy_scan_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "api/energy_map.h"

namespace korva::shell {

namespace {

// Offers a scan centred on what the deck already says and lets it be accepted only while its
// energies make a valid request. The constructor derives the starting values from the request, and
// after that a change in any of the three energy boxes runs check(), which either shows the number
// of energies or the reason for refusal and switches the Scan button to match. Nothing is stored
// besides the widgets: choice() reads them when asked.
constexpr double kPsiLimit = 3600;             // degrees, as the command line takes psi
constexpr double kFirstHalfWidth = 0.05;       // keV on each side of the deck's energy
constexpr double kFirstStep = 0.001;           // keV
constexpr int kKevDecimals = 5;

QDoubleSpinBox* box(double lo, double hi, int decimals, double step, const char* suffix, QWidget* parent) {
  auto* b = new QDoubleSpinBox(parent);
  b->setRange(lo, hi);
  // Must come before a value is set: the spin box rounds to its decimals, and the default of two
  // would turn 7.997 into 8.00.
  b->setDecimals(decimals);
  b->setSingleStep(step);
  b->setSuffix(suffix);
  return b;
}

}  // namespace

EnergyScanDialog::EnergyScanDialog(const EnergyScanRequest& request, QWidget* parent)
    : QDialog(parent),
      psi_(box(-kPsiLimit, kPsiLimit, 4, 0.1, " deg", this)),
      from_(box(kMinMapKev, kMaxMapKev, kKevDecimals, 0.01, " keV", this)),
      to_(box(kMinMapKev, kMaxMapKev, kKevDecimals, 0.01, " keV", this)),
      step_(box(std::pow(10.0, -kKevDecimals), 100, kKevDecimals, 0.001, " keV", this)),
      count_(new QLabel(this)) {
  setWindowTitle("Energy scan");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("The calculated intensity of the primary reflection of " +
                                   QFileInfo(QString::fromStdString(request.deck)).fileName() +
                                   " against energy at one azimuth psi,\nwith the multiple-diffraction events "
                                   "that cross it (f', f'' and absorption from xraylib).",
                               this));
  // Starts in the middle of the deck's psi range: -10 to 20 gives 5.
  const double middle = 0.5 * (request.psi_range[0] + request.psi_range[1]);
  psi_->setValue(std::clamp(middle, -kPsiLimit, kPsiLimit));
  psi_->setToolTip("The azimuth of the scan, measured as a run of the deck measures it (its reference, sense and "
                   "offset, or the window's azimuth reference)");
  // The caller passes 0 when the deck gives no wavelength. The scan then starts around 8 keV, from
  // 7.95 to 8.05 in steps of 0.001, which makes 101 energies.
  const double kev = request.kev > 0 ? request.kev : 8.0;
  from_->setValue(std::max(kMinMapKev, kev - kFirstHalfWidth));
  to_->setValue(std::min(kMaxMapKev, kev + kFirstHalfWidth));
  step_->setValue(kFirstStep);
  auto* energies = new QHBoxLayout;
  energies->addWidget(from_);
  energies->addWidget(new QLabel("to", this));
  energies->addWidget(to_);
  energies->addWidget(new QLabel("in steps of", this));
  energies->addWidget(step_);
  auto* form = new QFormLayout;
  form->addRow("psi:", psi_);
  form->addRow("Energy:", energies);
  form->addRow("", count_);
  layout->addLayout(form);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setText("Scan");
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons_);
  // Connected after the starting values are set, so check() does not run on a half-filled dialog;
  // the call below judges them once. psi_ is left out because check() does not use it.
  for (QDoubleSpinBox* b : {from_, to_, step_}) connect(b, &QDoubleSpinBox::valueChanged, this, [this] { check(); });
  check();
}

EnergyScanChoice EnergyScanDialog::choice() const {
  // The values are matched by position: psi, from, to, step.
  return {psi_->value(), from_->value(), to_->value(), step_->value()};
}

// The map's own check of the energies, its message shown under them.
void EnergyScanDialog::check() {
  MapRequest rq;
  rq.kev_from = from_->value();
  rq.kev_to = to_->value();
  rq.kev_step = step_->value();
  const std::string problem = map_request_problem(rq);
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.empty());
  // The quotient of 0.1 keV by 0.001 keV may land just under 100, and floor would then lose the
  // last energy; the 1e-9 prevents that. The step box starts at 0.00001, so the divisor is not
  // zero.
  const double energies = std::floor((rq.kev_to - rq.kev_from) / rq.kev_step + 1e-9) + 1;
  count_->setText(problem.empty() ? QString("%1 energies").arg(energies, 0, 'f', 0) : QString::fromStdString(problem));
}

}  // namespace korva::shell
