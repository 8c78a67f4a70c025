// The Open CIF dialog: the CIF, the primary reflection, the radiation and the scan items of
// the deck to write.
#pragma once
#include <QDialog>

#include "shell/window_kit.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace korva::shell {

class CifDialog : public QDialog {
public:
  explicit CifDialog(QWidget* parent = nullptr);
  CifChoice choice() const;
  QLineEdit* cif() const { return cif_; }
  QComboBox* radiation() const { return radiation_; }
  QSpinBox* index(int i) const { return hkl_[i]; }
  QDoubleSpinBox* psi_from() const { return from_; }
  QDoubleSpinBox* psi_to() const { return to_; }
  QDoubleSpinBox* steps() const { return steps_; }
  QDoubleSpinBox* threshold() const { return threshold_; }
  QComboBox* dispersion() const { return dispersion_; }

  // Refuses an empty CIF name, the reflection 0 0 0, no radiation and a psi range that is
  // empty or outside -180..180 (0..360 for synchrotron radiation).
  void accept() override;
  QString problem() const;  // why accept() refuses now, or empty

private:
  QLineEdit* cif_;
  QSpinBox* hkl_[3];
  QComboBox* radiation_;
  QDoubleSpinBox *from_, *to_, *steps_, *threshold_;
  QComboBox* dispersion_;
};

}  // namespace korva::shell
