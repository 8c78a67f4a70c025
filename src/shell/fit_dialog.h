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
  QCheckBox* parameter(int i) const { return free_[static_cast<std::size_t>(i)]; }  // in kFitParameters' order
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

// The parameters the dialog offers, with what each one is; the first three are free at first.
struct FitParameterChoice {
  const char* name;
  const char* text;
};
inline constexpr FitParameterChoice kFitParameters[] = {
    {"psi0", "psi offset of the measured scan (deg)"},
    {"scale", "scale of the calculated scan"},
    {"background", "background (counts/s)"},
    {"eta", "mosaic spread (deg; reruns the model)"},
    {"radius", "mosaic block radius (um; reruns the model)"},
    {"diverp", "divergence in the scattering plane (deg; reruns the model)"},
    {"divers", "divergence normal to it (deg; reruns the model)"},
};

}  // namespace korva::shell
