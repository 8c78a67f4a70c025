// The plot pane: the calculated and measured scans of a run with its events marked, and the
// psi-lambda diagram beneath on the same psi axis; zoom, pan, readout, tooltips and export.
#include "shell/scan_plot.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QTextStream>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "shell/export_dialog.h"
#include "shell/nice_ticks.h"

namespace korva::shell {

namespace {

constexpr double kWheelStep = 0.8;     // view width per wheel notch (zoom in)
constexpr double kKeyPan = 0.1;        // share of the view an arrow key moves
constexpr double kMinimumWidth = 1e-3; // degrees: the narrowest view
const QColor kCalculatedColour(0, 70, 200);
const QColor kMeasuredColour(200, 30, 30);
const QColor kEventColour(0, 140, 60);
constexpr std::size_t kMostMeasuredPieces = 400;  // runs of measured steps drawn as lines
constexpr std::size_t kDenseMeasured = 2000;      // measured points above which markers are small
// Markers drawn at most (each is an item of the chart's scene): beyond, every k-th measured
// step within the view has one, and zooming in shows them all.
constexpr std::size_t kMostMarkers = 3000;
constexpr int kMargin = 4;                        // pixels around each chart
constexpr double kScreenDpi = 96;                 // the resolution of the view's own sizes
constexpr int kPdfDpi = 1200;                     // of the exported PDF page's drawing
constexpr int kLowestDpi = 36, kHighestDpi = 2400;
constexpr int kLargestExport = 20000;             // pixels of an exported picture's side
// About as many tick intervals as fit the axis: one per this many pixels, within bounds (three
// intervals or more always leave two labelled ticks in view).
constexpr int kPixelsPerTick = 110, kFewestTicks = 3, kMostTicks = 10;

const char* kReadoutHint = "wheel: zoom, drag: zoom into a range, Shift+drag: pan, right click: whole scan";

QString indices(const std::array<int, 3>& h) { return QString("%1 %2 %3").arg(h[0]).arg(h[1]).arg(h[2]); }

QValueAxis* axis(const QString& title, Qt::Alignment side, QChart* chart) {
  auto* a = new QValueAxis;
  a->setTitleText(title);
  a->setLabelFormat("%g");
  // The chart takes ownership of the axis, so the plain pointer is just for later use.
  chart->addAxis(a, side);
  return a;
}

QChart* bare_chart() {
  auto* chart = new QChart;
  chart->setMargins(QMargins(kMargin, kMargin, kMargin, kMargin));
  chart->setBackgroundRoundness(0);
  chart->legend()->setAlignment(Qt::AlignTop);
  return chart;
}

void attach(QChart* chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
  // The series must be in the chart before it can be attached to the chart's axes. The chart owns
  // it from here on.
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

}  // namespace

PsiChartView::PsiChartView(QChart* chart, ScanPlot& plot) : QChartView(chart), plot_(plot) {
  setRenderHint(QPainter::Antialiasing);
  // The rubber band zooms psi and leaves the vertical axis as it is.
  setRubberBand(QChartView::HorizontalRubberBand);
  // Without tracking, moves would arrive just while a button is down and the readout would stand
  // still.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void PsiChartView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one notch of a usual wheel. Two notches forward shrink the view to 0.8 *
  // 0.8 = 0.64 of its width, and one back widens it by 1.25. A purely sideways turn gives 0 and
  // changes nothing.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  const QPointF value = chart()->mapToValue(event->position());
  plot_.zoom_by(std::pow(kWheelStep, notches), value.x());
  event->accept();
}

void PsiChartView::mousePressEvent(QMouseEvent* event) {
  const bool pan = event->button() == Qt::MiddleButton ||
                   (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  if (pan) {
    panning_ = true;
    pan_from_ = event->position();
    // The press is kept from the base class, which would otherwise start a rubber band.
    event->accept();
    return;
  }
  QChartView::mousePressEvent(event);
}

void PsiChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF value = chart()->mapToValue(event->position());
  if (panning_) {
    const QPointF from = chart()->mapToValue(pan_from_);
    // Dragging from psi 10 to psi 12 moves the view by -2, so the curve follows the pointer.
    plot_.pan_by(from.x() - value.x());
    // The start moves along with the pointer; otherwise the next move would count the same
    // distance again.
    pan_from_ = event->position();
  }
  if (chart()->plotArea().contains(event->position())) plot_.point_at(value);
  QChartView::mouseMoveEvent(event);
}

void PsiChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (panning_) {
    // The base class saw no press for this drag, so it is not told of the release either.
    panning_ = false;
    event->accept();
    return;
  }
  // The right button goes back to the whole scan (the chart's own zoom-out would leave the
  // two charts apart).
  if (event->button() == Qt::RightButton) {
    plot_.reset_view();
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

// Steps depend on the current view. With 10 to 20 shown, the right arrow moves on by 1 to 11..21,
// and plus narrows the view about 15 to 11..19. Minus uses the inverse factor, so it undoes a plus
// unless a limit steps in.
void PsiChartView::keyPressEvent(QKeyEvent* event) {
  const double width = plot_.view_to() - plot_.view_from();
  const double middle = 0.5 * (plot_.view_from() + plot_.view_to());
  switch (event->key()) {
    case Qt::Key_Left: plot_.pan_by(-kKeyPan * width); break;
    case Qt::Key_Right: plot_.pan_by(kKeyPan * width); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: plot_.zoom_by(kWheelStep, middle); break;
    case Qt::Key_Minus: plot_.zoom_by(1 / kWheelStep, middle); break;
    case Qt::Key_Home:
    case Qt::Key_0: plot_.reset_view(); break;
    // Other keys go to the base class, and the return leaves it to decide whether the event counts
    // as handled.
    default: QChartView::keyPressEvent(event); return;
  }
  event->accept();
}

ScanPlot::ScanPlot(QWidget* parent)
    : QWidget(parent), scan_chart_(bare_chart()), diagram_chart_(bare_chart()), readout_(new QLabel(this)) {
  scan_x_ = axis("psi (degrees)", Qt::AlignBottom, scan_chart_);
  scan_y_ = axis("I (cps)", Qt::AlignLeft, scan_chart_);
  diagram_x_ = axis({}, Qt::AlignBottom, diagram_chart_);
  diagram_y_ = axis(QString::fromUtf8("\u03bb (\u00c5)"), Qt::AlignLeft, diagram_chart_);
  diagram_chart_->legend()->hide();
  scan_view_ = new PsiChartView(scan_chart_, *this);
  diagram_view_ = new PsiChartView(diagram_chart_, *this);
  connect(scan_x_, &QValueAxis::rangeChanged, this, [this](qreal a, qreal b) { sync_from(scan_x_, a, b); });
  connect(diagram_x_, &QValueAxis::rangeChanged, this,
          [this](qreal a, qreal b) { sync_from(diagram_x_, a, b); });
  connect(scan_x_, &QValueAxis::rangeChanged, this, [this] { place_measured_markers(); });
  for (QValueAxis* a : {scan_x_, scan_y_, diagram_x_, diagram_y_})
    connect(a, &QValueAxis::rangeChanged, this, [this, a] { round_ticks(a); });
  for (QChart* chart : {scan_chart_, diagram_chart_})
    connect(chart, &QChart::plotAreaChanged, this, [this, chart] {
      for (QAbstractAxis* a : chart->axes())
        if (auto* value_axis = qobject_cast<QValueAxis*>(a)) round_ticks(value_axis);
      align_plot_areas();
    });

  charts_ = new QWidget(this);
  auto* charts_layout = new QVBoxLayout(charts_);
  charts_layout->setContentsMargins(0, 0, 0, 0);
  charts_layout->setSpacing(0);
  charts_layout->addWidget(scan_view_, 5);
  charts_layout->addWidget(diagram_view_, 2);

  auto* reset = new QPushButton("Reset view", this);
  connect(reset, &QPushButton::clicked, this, [this] { reset_view(); });
  auto* exporter = new QPushButton("Export view...", this);
  connect(exporter, &QPushButton::clicked, this, [this] { export_menu(); });
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* bar = new QHBoxLayout;
  bar->addWidget(readout_, 1);
  bar->addWidget(reset);
  bar->addWidget(exporter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(charts_, 1);
  layout->addLayout(bar);
  readout_->setText(kReadoutHint);
}

void ScanPlot::set_simulation(const api::Simulation& run) {
  line_name_ = "calculated";
  std::vector<double> measured = run.has_measured ? run.measured : std::vector<double>{};
  // A measured scan shorter than psi is filled up with NaN, which the drawing treats as gaps: 3
  // values for 5 steps leave the last two empty. Without a measured scan the list is empty.
  measured.resize(run.has_measured ? run.psi.size() : 0, std::nan(""));
  std::vector<api::Event> events;
  // Events outside the scan are left out, since value_at_step() would give them the height of an
  // end point.
  for (const api::Event& e : run.events)
    if (run.psi.empty() || (e.psi >= run.psi.front() && e.psi <= run.psi.back())) events.push_back(e);
  take_scans(run.psi, run.calculated, std::move(measured), std::move(events));
}

// The fitted line is the calculated one moved by psi0, and so are the run's events on it.
void ScanPlot::set_fit(const api::FitResult& fit, const std::vector<api::Event>& run_events) {
  line_name_ = "fitted";
  std::vector<double> measured = fit.measured;
  measured.resize(fit.psi.size(), std::nan(""));
  const api::FitParameter* psi0 = fit.parameter("psi0");
  const double shift = psi0 != nullptr && std::isfinite(psi0->value) ? psi0->value : 0;
  std::vector<api::Event> events;
  for (api::Event e : run_events) {
    e.psi += shift;
    if (!fit.psi.empty() && e.psi >= fit.psi.front() && e.psi <= fit.psi.back()) events.push_back(e);
  }
  take_scans(fit.psi, fit.fitted, std::move(measured), std::move(events));
}

void ScanPlot::clear() {
  line_name_ = "calculated";
  take_scans({}, {}, {}, {});
  readout_->setText(kReadoutHint);
}

void ScanPlot::take_scans(std::vector<double> psi, std::vector<double> line, std::vector<double> measured,
                          std::vector<api::Event> events) {
  psi_ = std::move(psi);
  calculated_ = std::move(line);
  measured_ = std::move(measured);
  events_ = std::move(events);
  psi_min_ = psi_.empty() ? 0 : psi_.front();
  psi_max_ = psi_.empty() ? 1 : std::max(psi_.back(), psi_min_ + kMinimumWidth);
  intensity_max_ = 0;
  for (double v : calculated_) intensity_max_ = std::max(intensity_max_, v);
  for (double v : measured_)
    if (std::isfinite(v)) intensity_max_ = std::max(intensity_max_, v);
  if (!(intensity_max_ > 0)) intensity_max_ = 1;
  wavelength_min_ = 1e9;
  wavelength_max_ = -1e9;
  for (const api::Event& e : events_) {
    wavelength_min_ = std::min(wavelength_min_, e.wavelength);
    wavelength_max_ = std::max(wavelength_max_, e.wavelength);
  }
  if (events_.empty()) wavelength_min_ = wavelength_max_ = 1;
  build_scan_series();
  build_diagram_series();
  // Without events the psi-lambda diagram would be an empty frame around a made-up range.
  diagram_view_->setVisible(!events_.empty());
  reset_view();
  place_measured_markers();  // also when the range stayed the same
  align_plot_areas();
}

// Finds the nearest step by arithmetic, so the steps must be evenly spaced and calculated_ as long
// as psi_. With 101 steps from 0 to 1 the step is 0.01, and psi 0.257 gives 25.7, rounded to index
// 26. A psi outside the scan takes the value at the nearer end.
double ScanPlot::value_at_step(double psi) const {
  if (psi_.size() < 2) return calculated_.empty() ? 0 : calculated_.front();
  const double step = (psi_.back() - psi_.front()) / static_cast<double>(psi_.size() - 1);
  const auto i = static_cast<std::ptrdiff_t>(std::lround((psi - psi_.front()) / step));
  return calculated_[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(psi_.size()) - 1))];
}

QPointF ScanPlot::event_mark(std::size_t i) const { return {events_[i].psi, value_at_step(events_[i].psi)}; }

// The measured scan: a marker at every step with a value, and a line across each run of
// consecutive steps that all have one (a measured scan sparser than the calculated grid is
// markers only). Many short runs are drawn as markers alone, which keeps the chart quick.
void ScanPlot::build_measured_series() {
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, last) steps with values
  std::size_t points = 0;
  for (std::size_t i = 0; i < measured_.size() && i < psi_.size(); ++i) {
    if (!std::isfinite(measured_[i])) continue;
    ++points;
    if (runs.empty() || runs.back().second != i) runs.emplace_back(i, i);
    runs.back().second = i + 1;
  }
  if (points == 0) return;
  std::erase_if(runs, [](const auto& r) { return r.second - r.first < 2; });
  if (runs.size() <= kMostMeasuredPieces) {
    for (const auto& [first, last] : runs) {
      auto* piece = new QLineSeries;
      piece->setPen(QPen(kMeasuredColour, 1.2));
      QList<QPointF> line;
      for (std::size_t i = first; i < last; ++i) line << QPointF(psi_[i], measured_[i]);
      piece->replace(line);
      attach(scan_chart_, piece, scan_x_, scan_y_);
      for (auto* marker : scan_chart_->legend()->markers(piece)) marker->setVisible(false);
    }
  }
  auto* marks = new QScatterSeries;
  marks->setName("measured");
  marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  // Open circles: the calculated or fitted line stays visible through them.
  marks->setMarkerSize(points > kDenseMeasured ? 4.5 : 6.5);
  marks->setColor(Qt::transparent);
  marks->setPen(QPen(kMeasuredColour, 1.3));
  attach(scan_chart_, marks, scan_x_, scan_y_);
  for (auto* marker : scan_chart_->legend()->markers(marks)) marker->setBrush(kMeasuredColour);
  measured_marks_ = marks;
}

// The markers of the measured steps within the view (every k-th when there are more than
// kMostMarkers of them).
void ScanPlot::place_measured_markers() {
  if (measured_marks_ == nullptr) return;
  const std::size_t steps = std::min(measured_.size(), psi_.size());
  const auto first = static_cast<std::size_t>(std::lower_bound(psi_.begin(), psi_.begin() + steps, view_from()) - psi_.begin());
  const auto last = static_cast<std::size_t>(std::upper_bound(psi_.begin(), psi_.begin() + steps, view_to()) - psi_.begin());
  std::size_t in_view = 0;
  for (std::size_t i = first; i < last; ++i) in_view += std::isfinite(measured_[i]) ? 1 : 0;
  const std::size_t every = (in_view + kMostMarkers - 1) / kMostMarkers;
  QList<QPointF> values;
  std::size_t n = 0;
  for (std::size_t i = first; i < last; ++i)
    if (std::isfinite(measured_[i]) && n++ % std::max<std::size_t>(every, 1) == 0) values << QPointF(psi_[i], measured_[i]);
  measured_marks_->replace(values);
}

// The calculated (or fitted) line is drawn over the measured scan, the event marks over both.
void ScanPlot::build_scan_series() {
  scan_chart_->removeAllSeries();
  measured_marks_ = nullptr;
  build_measured_series();
  auto* calculated = new QLineSeries;
  calculated->setName(line_name_);
  calculated->setPen(QPen(kCalculatedColour, 1.2));
  QList<QPointF> points;
  for (std::size_t i = 0; i < psi_.size() && i < calculated_.size(); ++i) points << QPointF(psi_[i], calculated_[i]);
  calculated->replace(points);
  attach(scan_chart_, calculated, scan_x_, scan_y_);

  auto* marks = new QScatterSeries;
  marks->setName("events");
  marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  marks->setMarkerSize(9);
  marks->setColor(kEventColour);
  marks->setBorderColor(kEventColour.darker());
  for (std::size_t i = 0; i < events_.size(); ++i) marks->append(event_mark(i));
  attach(scan_chart_, marks, scan_x_, scan_y_);
  connect(marks, &QScatterSeries::hovered, this, &ScanPlot::show_tooltip);
}

// Each listed event at its psi and wavelength (one row per wavelength pass).
void ScanPlot::build_diagram_series() {
  diagram_chart_->removeAllSeries();
  auto* marks = new QScatterSeries;
  marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  marks->setMarkerSize(6);
  marks->setColor(kEventColour);
  marks->setBorderColor(kEventColour);
  for (const api::Event& e : events_) marks->append(e.psi, e.wavelength);
  attach(diagram_chart_, marks, diagram_x_, diagram_y_);
  connect(marks, &QScatterSeries::hovered, this, &ScanPlot::show_tooltip);
  const double pad = std::max(0.05 * (wavelength_max_ - wavelength_min_), 0.01 * wavelength_max_);
  diagram_y_->setRange(wavelength_min_ - pad, wavelength_max_ + pad);
}

void ScanPlot::show_tooltip(const QPointF& point, bool state) {
  if (!state) {
    QToolTip::hideText();
    return;
  }
  // The size of the list stands for "none found", as it does when there are no events.
  std::size_t best = events_.size();
  double nearest = 1e300;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    // The signal gives a point and not an index, so the event is found by its psi, the coordinate
    // that the marks of both charts share.
    const double d = std::abs(events_[i].psi - point.x());
    if (d < nearest) nearest = d, best = i;
  }
  if (best == events_.size()) return;
  QToolTip::showText(QCursor::pos(), event_tooltip(best), this);
}

QString ScanPlot::event_tooltip(std::size_t i) const {
  const api::Event& e = events_.at(i);
  return QString("h' = (%1)   h'' = (%2)\npsi = %3 degrees   lambda = %4 A   pass %5\n"
                 "loss %6 cps   gain %7 cps\nwidth (FWHM) %8 degrees")
      .arg(indices(e.secondary), indices(e.coupling))
      .arg(e.psi, 0, 'f', 3)
      .arg(e.wavelength, 0, 'f', 5)
      .arg(e.wavelength_pass)
      .arg(e.loss, 0, 'g', 5)
      .arg(e.gain, 0, 'g', 5)
      .arg(e.width, 0, 'f', 4);
}

double ScanPlot::view_from() const { return scan_x_->min(); }
double ScanPlot::view_to() const { return scan_x_->max(); }

// Brings a wanted range within the scan, width first, because the highest start depends on it. For
// a scan from 0 to 90, a view of 80..90 panned by 5 asks for 85..95 and is put back to 80..90.
// Asking for more than the scan shows all of it.
void ScanPlot::show_psi(double from, double to) {
  const double full = psi_max_ - psi_min_;
  double width = std::clamp(to - from, kMinimumWidth, full);
  from = std::clamp(from, psi_min_, psi_max_ - width);
  scan_x_->setRange(from, from + width);
}

void ScanPlot::zoom_by(double factor, double at_psi) {
  const double from = view_from(), to = view_to();
  // The pointer may be beside the plot area, where its psi lies outside the view.
  at_psi = std::clamp(at_psi, from, to);
  // Both sides shrink by the same factor, so at_psi keeps its relative place: 10..20 at 12 with
  // factor 0.5 becomes 11..16.
  show_psi(at_psi - (at_psi - from) * factor, at_psi + (to - at_psi) * factor);
}

void ScanPlot::pan_by(double degrees) { show_psi(view_from() + degrees, view_to() + degrees); }

void ScanPlot::reset_view() {
  scan_x_->setRange(psi_min_, psi_max_);
  scan_y_->setRange(0, 1.05 * intensity_max_);
}

// Ticks at round values (1, 2 or 5 times a power of ten), labelled with the decimals they
// need; about one per kPixelsPerTick pixels of the axis.
void ScanPlot::round_ticks(QValueAxis* axis) {
  const bool horizontal = axis->orientation() == Qt::Horizontal;
  const QChart* chart = axis == scan_x_ || axis == scan_y_ ? scan_chart_ : diagram_chart_;
  const double pixels = horizontal ? chart->plotArea().width() : chart->plotArea().height();
  const int wanted = axis == diagram_y_ ? kFewestTicks
                                        : std::clamp(static_cast<int>(pixels / kPixelsPerTick), kFewestTicks, kMostTicks);
  const NiceTicks ticks = nice_ticks(axis->min(), axis->max(), wanted);
  const QString format = QString("%.%1f").arg(ticks.decimals);
  if (axis->tickType() != QValueAxis::TicksDynamic) axis->setTickType(QValueAxis::TicksDynamic);
  if (axis->tickInterval() != ticks.step) axis->setTickInterval(ticks.step);
  if (axis->tickAnchor() != ticks.anchor) axis->setTickAnchor(ticks.anchor);
  if (axis->labelFormat() != format) axis->setLabelFormat(format);
}

// The psi axes of both charts start at the same pixel: the chart with the narrower intensity
// or wavelength labels gets the difference as a wider left margin.
void ScanPlot::align_plot_areas() {
  if (aligning_) return;
  aligning_ = true;
  for (QChart* chart : {scan_chart_, diagram_chart_})
    if (chart->layout() != nullptr) chart->layout()->activate();  // a layout still pending is done first
  auto own_left = [](const QChart* chart) { return chart->plotArea().left() - chart->margins().left(); };
  const double scan = own_left(scan_chart_), diagram = own_left(diagram_chart_);
  const int scan_margin = kMargin + static_cast<int>(std::lround(std::max(0.0, diagram - scan)));
  const int diagram_margin = kMargin + static_cast<int>(std::lround(std::max(0.0, scan - diagram)));
  for (const auto& [chart, left] : {std::pair{scan_chart_, scan_margin}, std::pair{diagram_chart_, diagram_margin}})
    if (chart->margins().left() != left) {
      chart->setMargins(QMargins(left, kMargin, kMargin, kMargin));
      if (chart->layout() != nullptr) chart->layout()->activate();  // at once: positions read next agree
    }
  aligning_ = false;
}

// The two psi axes follow each other (the rubber band and the chart's own zoom included).
void ScanPlot::sync_from(QValueAxis* source, double from, double to) {
  // setRange() on the other axis signals at once and leads back here; the flag stops that echo.
  if (syncing_) return;
  syncing_ = true;
  (source == scan_x_ ? diagram_x_ : scan_x_)->setRange(from, to);
  syncing_ = false;
}

void ScanPlot::point_at(const QPointF& value) {
  QString text = QString("psi %1 degrees   I %2 cps   %4 %3 cps")
                     .arg(value.x(), 0, 'f', 3)
                     .arg(value.y(), 0, 'f', 1)
                     .arg(value_at_step(value.x()), 0, 'f', 1)
                     .arg(line_name_);
  if (!measured_.empty() && psi_.size() >= 2) {
    const double step = (psi_.back() - psi_.front()) / static_cast<double>(psi_.size() - 1);
    const auto i = std::lround((value.x() - psi_.front()) / step);
    // Unlike value_at_step(), a psi outside the scan or in a gap adds no text, so no end value is
    // passed off as a measurement there.
    if (i >= 0 && static_cast<std::size_t>(i) < measured_.size() && std::isfinite(measured_[i]))
      text += QString("   measured %1 cps").arg(measured_[i], 0, 'f', 1);
  }
  readout_->setText(text);
}

QString ScanPlot::readout() const { return readout_->text(); }

QSize ScanPlot::print_size(int dpi) const {
  const double scale = dpi / kScreenDpi;
  return {static_cast<int>(std::lround(charts_->width() * scale)), static_cast<int>(std::lround(charts_->height() * scale))};
}

// Each chart is laid out anew at the size the target has at the screen's resolution, so that
// a print of `dpi` shows the texts at the sizes they have on the screen, and is then drawn
// (as lines and text, not as a picture of the screen) into its share of the target.
void ScanPlot::render_charts(QPainter& painter, const QRectF& target, double dpi) {
  const double scale = dpi / kScreenDpi;
  const bool with_diagram = diagram_view_->isVisible();
  const double scan_share = with_diagram ? double(scan_view_->height()) / (scan_view_->height() + diagram_view_->height()) : 1;
  const QRectF scan_target(target.x(), target.y(), target.width(), target.height() * scan_share);
  const QRectF diagram_target(target.x(), scan_target.bottom(), target.width(), target.height() - scan_target.height());
  auto draw = [&](QChartView* view, QChart* chart, const QRectF& to) {
    const QSizeF logical(to.width() / scale, to.height() / scale);
    const QSizeF before = chart->size();
    chart->resize(logical);
    if (chart->layout() != nullptr) chart->layout()->activate();
    view->scene()->render(&painter, to, QRectF(chart->pos(), logical), Qt::IgnoreAspectRatio);
    chart->resize(before);
    if (chart->layout() != nullptr) chart->layout()->activate();
  };
  draw(scan_view_, scan_chart_, scan_target);
  if (with_diagram) draw(diagram_view_, diagram_chart_, diagram_target);
}

QString ScanPlot::export_png(const QString& path) { return export_png(path, print_size(kScreenDpi), kScreenDpi); }

QString ScanPlot::export_png(const QString& path, const QSize& pixels, int dpi) {
  if (pixels.width() < 1 || pixels.height() < 1 || pixels.width() > kLargestExport || pixels.height() > kLargestExport)
    return QString("cannot write %1: %2 x %3 pixels is outside 1 .. %4").arg(path).arg(pixels.width()).arg(pixels.height()).arg(kLargestExport);
  if (dpi < kLowestDpi || dpi > kHighestDpi)
    return QString("cannot write %1: %2 dpi is outside %3 .. %4").arg(path).arg(dpi).arg(kLowestDpi).arg(kHighestDpi);
  QImage image(pixels, QImage::Format_RGB32);
  if (image.isNull()) return "cannot write " + path + ": not enough memory for the picture";
  image.fill(Qt::white);
  const int per_metre = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(per_metre);
  image.setDotsPerMeterY(per_metre);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    render_charts(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), dpi);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
    return "cannot write " + path + (file.errorString().isEmpty() ? QString() : ": " + file.errorString());
  return {};
}

// The page is written whole or not at all (a temporary file renamed over the name).
QString ScanPlot::export_pdf(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return "cannot write " + path + ": " + file.errorString();
  {
    QPdfWriter writer(&file);
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(kPdfDpi);
    writer.setTitle("korva-99 scan");
    QPainter painter;
    if (!painter.begin(&writer)) return "cannot write " + path;
    const QRect page = painter.viewport();
    const double aspect = double(charts_->height()) / std::max(1, charts_->width());
    const double width = std::min<double>(page.width(), page.height() / aspect);
    render_charts(painter, QRectF(0, 0, width, width * aspect), kScreenDpi * width / std::max(1, charts_->width()));
    painter.end();
  }
  if (!file.commit()) return "cannot write " + path + ": " + file.errorString();
  return {};
}

// The steps within the view: psi, calculated and measured (empty without a value), written
// whole or not at all.
QString ScanPlot::export_csv(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    return "cannot write " + path + ": " + file.errorString();
  QTextStream out(&file);
  out << "psi_degrees," << line_name_ << "_cps,measured_cps\n";
  for (std::size_t i = 0; i < psi_.size() && i < calculated_.size(); ++i) {
    if (psi_[i] < view_from() - 1e-9 || psi_[i] > view_to() + 1e-9) continue;
    out << QString::number(psi_[i], 'f', 4) << ',' << QString::number(calculated_[i], 'g', 8) << ',';
    if (i < measured_.size() && std::isfinite(measured_[i])) out << QString::number(measured_[i], 'g', 8);
    out << '\n';
  }
  out.flush();
  if (out.status() != QTextStream::Ok || !file.commit()) return "cannot write " + path + ": " + file.errorString();
  return {};
}

// The file first (its extension gives the kind), then for a picture its size and resolution.
void ScanPlot::export_menu() {
  const QString path = QFileDialog::getSaveFileName(this, "Export the view", "scan.png",
                                                    "PNG picture (*.png);;PDF page (*.pdf);;CSV table (*.csv)");
  if (path.isEmpty()) return;
  QString why;
  if (path.endsWith(".pdf", Qt::CaseInsensitive)) {
    why = export_pdf(path);
  } else if (path.endsWith(".csv", Qt::CaseInsensitive)) {
    why = export_csv(path);
  } else {
    ExportDialog dialog(charts_->size(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    why = export_png(path, dialog.pixels(), dialog.dpi());
  }
  if (!why.isEmpty()) QMessageBox::warning(this, "Export the view", why);
}

}  // namespace korva::shell
