// The plot pane draws what was measured (the examples, sparse and dense scans), with round
// ticks, and exports the view at the size and resolution asked for.
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <cmath>

#include "api/model.h"
#include "api/simulation.h"
#include "plot_pixels.h"
#include "shell/export_dialog.h"
#include "shell/nice_ticks.h"
#include "shell/scan_plot.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

api::Simulation example_run(const char* deck) {
  api::SimulateOptions options;
  options.keep_report = false;
  return api::simulate(api::Model::read_file(std::string(KORVA_SOURCE_DIR) + "/" + deck), options);
}

// A made-up scan of `steps` steps over 10..30 degrees whose measured values sit at every
// `every`-th step (none in 19..20 degrees).
api::Simulation made_up_scan(int every, int steps = 2001) {
  api::Simulation run;
  for (int i = 0; i < steps; ++i) {
    const double psi = 10 + i * 20.0 / (steps - 1);
    run.psi.push_back(psi);
    run.calculated.push_back(100 + 50 * std::sin(psi));
    run.measured.push_back(i % every == 0 && !(psi >= 19 && psi < 20) ? 90 + 50 * std::sin(psi) : std::nan(""));
  }
  run.has_measured = true;
  return run;
}

std::size_t finite_values(const std::vector<double>& values) {
  return static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));
}

struct MeasuredSeries {
  std::size_t markers = 0;  // points of the "measured" scatter series
  int lines = 0;            // line pieces in the measured colour
};

MeasuredSeries measured_series(const ScanPlot& plot) {
  MeasuredSeries found;
  for (QAbstractSeries* series : plot.scan_view()->chart()->series()) {
    if (auto* scatter = qobject_cast<QScatterSeries*>(series); scatter != nullptr && scatter->name() == "measured")
      found.markers = static_cast<std::size_t>(scatter->count());
    else if (auto* line = qobject_cast<QLineSeries*>(series); line != nullptr && line->pen().color() == kMeasuredPixel)
      ++found.lines;
  }
  return found;
}

int measured_pixels(ScanPlot& plot) {
  QApplication::processEvents();
  const QImage shot = plot.scan_view()->viewport()->grab().toImage();
  return pixels_of(shot, plot_area_in(*plot.scan_view()), kMeasuredPixel);
}

bool round_step(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double mantissa = step / power;
  return std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9;
}

}  // namespace

class MeasuredPlotTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    plot_ = std::make_unique<ScanPlot>();
    plot_->resize(900, 600);
    plot_->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot_.get()));
  }
  void cleanup() { plot_.reset(); }

  // The README's silicon example, a HASYLAB and a SPEC scan: every measured step is a marker
  // and the markers are on the screen.
  void measured_scans_of_the_examples_are_drawn_data() {
    QTest::addColumn<QString>("deck");
    QTest::newRow("silicon") << "examples/si222ag2_obs.inp";
    QTest::newRow("HASYLAB") << "examples/si222ag2_hasylab.inp";
    QTest::newRow("SPEC") << "examples/si222ag2_spec.inp";
  }
  void measured_scans_of_the_examples_are_drawn() {
    QFETCH(QString, deck);
    const api::Simulation run = example_run(qPrintable(deck));
    QVERIFY2(run.has_measured, run.message.c_str());
    plot_->set_simulation(run);
    QCOMPARE(measured_series(*plot_).markers, finite_values(run.measured));
    QVERIFY(finite_values(run.measured) > 10);
    const int pixels = measured_pixels(*plot_);
    QVERIFY2(pixels > 200, qPrintable(QString::number(pixels)));
  }

  // The psi-lambda diagram beneath shares the scan's psi axis pixel for pixel, whatever the
  // widths of the two charts' labels.
  void the_diagram_lines_up_with_the_scan() {
    plot_->set_simulation(example_run("examples/si222ag2_obs.inp"));
    QVERIFY(plot_->diagram_view()->isVisible());
    for (const auto& [from, to] : {std::pair{176.0, 179.0}, std::pair{177.40, 177.52}}) {
      plot_->show_psi(from, to);
      QApplication::processEvents();
      for (double psi : {from, 0.5 * (from + to), to}) {
        const double scan = plot_->scan_view()->chart()->mapToPosition({psi, 0}).x();
        const double diagram = plot_->diagram_view()->chart()->mapToPosition({psi, 0.56}).x();
        QVERIFY2(std::abs(scan - diagram) < 1.5, qPrintable(QString("psi %1: %2 against %3").arg(psi).arg(scan).arg(diagram)));
      }
    }
  }

  // Markers at every measured step; lines only across steps that follow each other.
  void sparse_and_dense_scans_are_both_drawn_data() {
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("lines");
    QTest::newRow("every 5th step") << 5 << 0;
    QTest::newRow("every step, one gap") << 1 << 2;
  }
  void sparse_and_dense_scans_are_both_drawn() {
    QFETCH(int, every);
    QFETCH(int, lines);
    const api::Simulation run = made_up_scan(every);
    plot_->set_simulation(run);
    const MeasuredSeries series = measured_series(*plot_);
    QCOMPARE(series.markers, finite_values(run.measured));
    QCOMPARE(series.lines, lines);
    QVERIFY(measured_pixels(*plot_) > 200);
    plot_->show_psi(15, 15.5);  // zoomed in, the markers are still there
    QVERIFY(measured_pixels(*plot_) > 20);
  }

  // A very dense scan keeps the chart quick: at most 3000 markers in the view (every k-th
  // measured step, the line through all of them), and all of them once zoomed in.
  void very_dense_scans_thin_their_markers_to_the_view() {
    const api::Simulation run = made_up_scan(1, 100001);
    plot_->set_simulation(run);
    MeasuredSeries series = measured_series(*plot_);
    QVERIFY2(series.markers <= 3000 && series.markers > 2500, qPrintable(QString::number(series.markers)));
    QCOMPARE(series.lines, 2);
    QVERIFY(measured_pixels(*plot_) > 200);
    plot_->show_psi(15, 15.4);  // 2001 steps
    series = measured_series(*plot_);
    QCOMPARE(series.markers, std::size_t{2001});
    plot_->reset_view();
    QVERIFY(measured_series(*plot_).markers <= 3000);
  }

  void nice_ticks_are_1_2_5_times_a_power_of_ten_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("psi 176..179") << 176.0 << 179.0 << 6 << 0.5 << 1;
    QTest::newRow("zoomed psi") << 176.9052 << 177.2893 << 6 << 0.05 << 2;
    QTest::newRow("counts") << 0.0 << 5381.0 << 5 << 1000.0 << 0;
    QTest::newRow("wavelength") << 0.5538 << 0.5668 << 3 << 0.005 << 3;
    QTest::newRow("narrowest view") << 10.0 << 10.001 << 6 << 0.0002 << 4;
    QTest::newRow("empty range") << 1.0 << 1.0 << 5 << 1.0 << 0;
    QTest::newRow("not finite") << 0.0 << double(INFINITY) << 5 << 1.0 << 0;
  }
  void nice_ticks_are_1_2_5_times_a_power_of_ten() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, wanted);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const NiceTicks ticks = nice_ticks(from, to, wanted);
    QVERIFY2(std::abs(ticks.step - step) < 1e-12 * step, qPrintable(QString::number(ticks.step, 'g', 17)));
    QCOMPARE(ticks.decimals, decimals);
    QVERIFY(std::abs(std::remainder(ticks.anchor, ticks.step)) < 1e-9 * ticks.step);
  }

  // The axes of the window use them, zoomed or not: labels like 176.905 never appear.
  void the_axes_label_round_values() {
    plot_->set_simulation(made_up_scan(1));
    for (const auto& [from, to] : {std::pair{10.0, 30.0}, std::pair{16.9052, 17.2893}, std::pair{12.00037, 12.00291}}) {
      plot_->show_psi(from, to);
      QApplication::processEvents();
      for (QAbstractAxis* a : plot_->scan_view()->chart()->axes()) {
        auto* axis = qobject_cast<QValueAxis*>(a);
        QVERIFY(axis != nullptr);
        QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
        QVERIFY2(round_step(axis->tickInterval()), qPrintable(QString::number(axis->tickInterval(), 'g', 17)));
        const int shown = static_cast<int>(std::floor((axis->max() - axis->tickAnchor()) / axis->tickInterval())) -
                          static_cast<int>(std::ceil((axis->min() - axis->tickAnchor()) / axis->tickInterval())) + 1;
        QVERIFY2(shown >= 2 && shown <= 16, qPrintable(QString("%1 ticks on %2..%3 by %4").arg(shown).arg(axis->min()).arg(axis->max()).arg(axis->tickInterval())));
        const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(axis->tickInterval()) + 1e-9)));
        QCOMPARE(axis->labelFormat(), QString("%.%1f").arg(decimals));
      }
    }
  }

  // A print at 300 dpi: the pixels asked for, the resolution in the file, the whole view drawn
  // into the whole picture (the measured scan included).
  void export_writes_the_size_and_resolution_asked_for() {
    plot_->set_simulation(example_run("examples/si222ag2_obs.inp"));
    QTemporaryDir dir;
    const QString path = dir.filePath("print.png");
    QCOMPARE(plot_->export_png(path, QSize(3000, 2000), 300), QString());
    const QImage image(path);
    QCOMPARE(image.size(), QSize(3000, 2000));
    QCOMPARE(image.dotsPerMeterX(), 11811);
    QVERIFY(pixels_of(image, image.rect(), kMeasuredPixel) > 2000);
    // Drawn to the edges: text and lines near the right and the bottom, not a small picture in a corner.
    const QColor white(Qt::white);
    QVERIFY(image.width() * image.height() - pixels_of(image, QRect(1500, 1000, 1500, 1000), white, 30) > 5000);
    QVERIFY(!plot_->export_png(dir.filePath("none.png"), QSize(0, 10), 300).isEmpty());
    QVERIFY(!plot_->export_png(dir.filePath("none.png"), QSize(100, 100), 5).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("none.png")));
  }

  void export_dialog_starts_at_300_dpi_and_keeps_the_printed_size() {
    ExportDialog dialog(QSize(960, 480));
    QCOMPARE(dialog.dpi(), 300);
    QCOMPARE(dialog.pixels(), QSize(3000, 1500));
    QCOMPARE(dialog.printed()->text(), QString("25.4 x 12.7 cm"));
    dialog.dpi_box()->setValue(600);
    QCOMPARE(dialog.pixels(), QSize(6000, 3000));
    dialog.width_box()->setValue(1000);  // the proportions are kept
    QCOMPARE(dialog.pixels(), QSize(1000, 500));
  }

private:
  std::unique_ptr<ScanPlot> plot_;
};

int run_measured_tests(int argc, char** argv) {
  MeasuredPlotTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "measured_plot_test.moc"
