// The Fit dialog: the measured scan and the psi range fitted, which parameters are free and
// how long each measured step was counted.
#pragma once
#include <QDialog>
#include <vector>

#include "shell/window_kit.h"

class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLineEdit;

namespace korva::shell {

class FitDialog : public QDialog {
public:
  explicit FitDialog(const FitRequest& request, QWidget* parent = nullptr);
  FitChoice choice() const;
  QLineEdit* measured() const { return measured_; }
  QDoubleSpinBox* psi_from() const { return from_; }
  QDoubleSpinBox* psi_to() const { return to_; }
  // In the order of api::kFitParameterTable.
  QCheckBox* parameter(int i) const { return free_[static_cast<std::size_t>(i)]; }
  QDoubleSpinBox* counting_time() const { return time_; }
  QDialogButtonBox* buttons() const { return buttons_; }

private:
  void enable_ok();  // OK only with a free parameter, a measured scan and a range

  FitRequest request_;
  QLineEdit* measured_;
  QDoubleSpinBox *from_, *to_;
  std::vector<QCheckBox*> free_;
  QDoubleSpinBox* time_;
  QDialogButtonBox* buttons_;
};

}  // namespace korva::shell
