// The Open CIF dialog: the CIF, the primary reflection and the radiation of the deck to write.
#pragma once
#include <QDialog>

#include "shell/window_kit.h"

class QComboBox;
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

  void accept() override;  // refuses an empty CIF name and the reflection 0 0 0

private:
  QLineEdit* cif_;
  QSpinBox* hkl_[3];
  QComboBox* radiation_;
};

}  // namespace korva::shell
