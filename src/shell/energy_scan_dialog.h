// The Energy scan dialog: the azimuth psi and the energies FROM:TO:STEP of a scan of the deck.
#pragma once
#include <QDialog>

#include "shell/window_kit.h"

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace korva::shell {

class EnergyScanDialog : public QDialog {
public:
  explicit EnergyScanDialog(const EnergyScanRequest& request, QWidget* parent = nullptr);
  EnergyScanChoice choice() const;
  QDoubleSpinBox* psi() const { return psi_; }
  QDoubleSpinBox* kev_from() const { return from_; }
  QDoubleSpinBox* kev_to() const { return to_; }
  QDoubleSpinBox* kev_step() const { return step_; }
  QLabel* count() const { return count_; }
  QDialogButtonBox* buttons() const { return buttons_; }

private:
  void check();  // OK only for FROM < TO and a step that gives at most the map's energies

  QDoubleSpinBox *psi_, *from_, *to_, *step_;
  QLabel* count_;
  QDialogButtonBox* buttons_;
};

}  // namespace korva::shell
