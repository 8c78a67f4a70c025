// The plot pane: the calculated and measured scans of a run with its events marked, and the
// psi-lambda diagram beneath on the same psi axis; zoom, pan, readout, tooltips and export.
#pragma once
#include <QChartView>
#include <QWidget>
#include <vector>

#include "api/fit.h"
#include "api/simulation.h"

class QLabel;
class QPainter;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace korva::shell {

class ScanPlot;

// A chart view that zooms its psi axis with the wheel, pans with the middle button (or
// Shift and the left button) and the arrow keys, and reports the value under the cursor.
class PsiChartView : public QChartView {
public:
  PsiChartView(QChart* chart, ScanPlot& plot);

protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  ScanPlot& plot_;
  bool panning_ = false;
  QPointF pan_from_;
};

class ScanPlot : public QWidget {
public:
  explicit ScanPlot(QWidget* parent = nullptr);

  // Shows the scans and the events of a run (the data is copied).
  void set_simulation(const api::Simulation& run);
  // Shows a fit: the measured scan and the fitted one in place of the calculated, with the
  // events of the fitted deck's run (moved by the fitted psi0) when they are given.
  void set_fit(const api::FitResult& fit, const std::vector<api::Event>& run_events = {});
  // Empties the plot and the readout (before the next run).
  void clear();
  // The name of the line: "calculated", or "fitted" for a fit.
  const QString& line_name() const { return line_name_; }
  bool empty() const { return psi_.empty(); }

  // The psi range shown, degrees.
  double view_from() const;
  double view_to() const;
  void show_psi(double from, double to);          // both charts, clamped to the data
  void zoom_by(double factor, double at_psi);     // factor < 1 zooms in, around `at_psi`
  void pan_by(double degrees);
  void reset_view();                              // the whole scan and its intensity range

  // The readout line for a point of the scan chart (psi and intensity at the cursor).
  void point_at(const QPointF& value);
  QString readout() const;
  // The tooltip of event i (indices, intensities, width).
  QString event_tooltip(std::size_t i) const;
  std::size_t event_count() const { return events_.size(); }
  // Where event i is marked, in the scan chart's values (psi, intensity).
  QPointF event_mark(std::size_t i) const;

  // The view (both charts) as a picture or a PDF page, and the scan steps shown as CSV.
  // Each returns why it failed, or an empty text.
  QString export_png(const QString& path);  // at the size on the screen
  // At `pixels` with the resolution `dpi` written into the picture (the texts keep the sizes
  // they have on the screen when printed at that resolution).
  QString export_png(const QString& path, const QSize& pixels, int dpi);
  QSize print_size(int dpi) const;  // the view's size on the screen, in pixels at `dpi`
  QString export_pdf(const QString& path);
  QString export_csv(const QString& path) const;

  PsiChartView* scan_view() const { return scan_view_; }
  PsiChartView* diagram_view() const { return diagram_view_; }
  double value_at_step(double psi) const;  // calculated intensity at the nearest step

private:
  void take_scans(std::vector<double> psi, std::vector<double> line, std::vector<double> measured,
                  std::vector<api::Event> events);
  void build_scan_series();
  void build_measured_series();
  void place_measured_markers();
  void round_ticks(QValueAxis* axis);
  void align_plot_areas();
  void build_diagram_series();
  void sync_from(QValueAxis* axis, double from, double to);
  void export_menu();
  void show_tooltip(const QPointF& point, bool state);
  void render_charts(QPainter& painter, const QRectF& target, double dpi);

  std::vector<double> psi_, calculated_, measured_;
  std::vector<api::Event> events_;
  double psi_min_ = 0, psi_max_ = 1, intensity_max_ = 1;
  double wavelength_min_ = 0, wavelength_max_ = 1;
  QString line_name_ = "calculated";

  QScatterSeries* measured_marks_ = nullptr;  // owned by the scan chart
  QChart* scan_chart_;
  QChart* diagram_chart_;
  QValueAxis *scan_x_, *scan_y_, *diagram_x_, *diagram_y_;
  PsiChartView* scan_view_;
  PsiChartView* diagram_view_;
  QWidget* charts_;
  QLabel* readout_;
  bool syncing_ = false;
  bool aligning_ = false;
};

}  // namespace korva::shell
