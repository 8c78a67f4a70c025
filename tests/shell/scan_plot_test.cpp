// The plot pane on a made-up run: zoom by wheel and rubber band, pan, reset, the readout,
// the event tooltips, the shared psi axis and the export of the view.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>

#include "shell/scan_plot.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

// psi -10 .. 10 degrees in steps of 0.02; three events; the measured scan has a gap.
api::Simulation made_up_run() {
  // Every step carries a background of 100, and each event adds a Gaussian of height 400, so the
  // calculated peaks reach 500. One step off a peak the term is exp(-0.16), about 0.85, which
  // gives roughly 441. The events fall on steps 250, 525 and 800, so a lookup at an event's psi
  // finds the true maximum.
  api::Simulation run;
  const double events[] = {-5.0, 0.5, 6.0};
  for (int i = 0; i <= 1000; ++i) {
    const double psi = -10 + i * 0.02;
    double value = 100;
    for (double e : events) value += 400 * std::exp(-std::pow((psi - e) / 0.05, 2));
    run.psi.push_back(psi);
    run.calculated.push_back(value);
    run.measured.push_back(i >= 300 && i < 350 ? std::nan("") : value * 0.9);
  }
  // The gap written as NaN covers steps 300 to 349, psi -4.00 to -3.02. The flag stays true all
  // the same, since the scan as a whole was measured.
  run.has_measured = true;
  int n = 0;
  for (double e : events) {
    api::Event event;
    event.psi = e;
    event.wavelength = 1.5406;
    // The indices, loss and gain depend on n, so a tooltip that mixes up two events shows the
    // wrong numbers. The two index triples add up to (2 2 2) for each event.
    event.secondary = {1, n, -1};
    event.coupling = {1, 2 - n, 3};
    event.loss = 12.5 + n;
    event.gain = 400 + n;
    event.width = 0.083;
    run.events.push_back(event);
    ++n;
  }
  return run;
}

// Rounding to whole pixels means that a position turned back into psi is slightly off. Tests that
// go through the mouse therefore allow a tolerance.
QPoint pixel_of(const QChartView& view, QPointF value) {
  return view.chart()->mapToPosition(value).toPoint();
}

}  // namespace

class ScanPlotTest : public QObject {
  Q_OBJECT

private slots:
  // QTest calls this before each test, so no view range or tooltip state passes from one test to
  // the next. The wait for exposure comes last because pixel_of needs the chart laid out at its
  // final size.
  void init() {
    plot_ = std::make_unique<ScanPlot>();
    plot_->resize(900, 600);
    plot_->set_simulation(made_up_run());
    plot_->show();
    QVERIFY(QTest::qWaitForWindowExposed(plot_.get()));
  }
  void cleanup() { plot_.reset(); }

  void starts_on_the_whole_scan_and_resets_to_it() {
    QCOMPARE(plot_->view_from(), -10.0);
    QCOMPARE(plot_->view_to(), 10.0);
    // The view is narrowed first, otherwise the reset would have nothing to undo.
    plot_->show_psi(-1, 1);
    plot_->reset_view();
    QCOMPARE(plot_->view_from(), -10.0);
    QCOMPARE(plot_->view_to(), 10.0);
  }

  void wheel_zooms_around_the_cursor_and_the_diagram_follows() {
    PsiChartView& view = *plot_->scan_view();
    const QPoint at = pixel_of(view, {5.0, 200});
    // One wheel notch is 120 units, so this is three notches. Each shrinks the width to 0.8 of
    // what it was: 20 * 0.512 = 10.24 degrees.
    QWheelEvent wheel(at, view.mapToGlobal(at), {}, {0, 120 * 3}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    const double width = plot_->view_to() - plot_->view_from();
    QVERIFY2(std::abs(width - 20 * std::pow(0.8, 3)) < 1e-6, qPrintable(QString::number(width)));
    QVERIFY(plot_->view_from() < 5.0 && plot_->view_to() > 5.0);
    // The cast is unchecked and relies on the diagram's first horizontal axis being a QValueAxis.
    const auto* diagram = static_cast<QValueAxis*>(plot_->diagram_view()->chart()->axes(Qt::Horizontal).first());
    QCOMPARE(diagram->min(), plot_->view_from());
    QCOMPARE(diagram->max(), plot_->view_to());
  }

  void rubber_band_zooms_into_the_dragged_range() {
    PsiChartView& view = *plot_->scan_view();
    const QPoint from = pixel_of(view, {-2.0, 200}), to = pixel_of(view, {3.0, 200});
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // The move is built by hand so that it carries the left button as held down, which is what
    // makes it part of a drag.
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    // At most 900 pixels span 20 degrees, so one pixel is at least 0.022 degrees; 0.1 leaves room
    // for the rounding at both ends.
    QVERIFY2(std::abs(plot_->view_from() + 2.0) < 0.1 && std::abs(plot_->view_to() - 3.0) < 0.1,
             qPrintable(QString("%1 %2").arg(plot_->view_from()).arg(plot_->view_to())));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, from);  // back to the whole scan
    QCOMPARE(plot_->view_from(), -10.0);
  }

  void pan_moves_the_view_and_stops_at_the_ends() {
    plot_->show_psi(0, 2);
    plot_->pan_by(1.5);
    QCOMPARE(plot_->view_from(), 1.5);
    QCOMPARE(plot_->view_to(), 3.5);
    // A pan past the end keeps the width of 2 and stops at 10, giving 8 to 10. The Left key then
    // moves by 0.2, a tenth of that width.
    plot_->pan_by(100);
    QCOMPARE(plot_->view_to(), 10.0);
    QCOMPARE(plot_->view_from(), 8.0);
    QTest::keyClick(plot_->scan_view(), Qt::Key_Left);
    QCOMPARE(plot_->view_from(), 7.8);
  }

  void readout_gives_psi_and_intensity_under_the_cursor() {
    PsiChartView& view = *plot_->scan_view();
    const QPoint at = pixel_of(view, {0.5, 300});
    QTest::mouseMove(view.viewport(), at);
    const QString text = plot_->readout();
    // The pattern accepts psi from 0.400 to 0.599 because the pixel nearest 0.5 may read a little
    // below or above it.
    static const QRegularExpression line(
        R"(^psi 0\.(4|5)\d\d degrees   I \d+\.\d cps   calculated \d+\.\d cps   measured \d+\.\d cps$)");
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    QTest::mouseMove(view.viewport(), pixel_of(view, {-3.5, 300}));  // in the measured gap
    QVERIFY2(!plot_->readout().contains("measured"), qPrintable(plot_->readout()));
  }

  void each_event_has_a_tooltip_shown_on_hover() {
    QCOMPARE(plot_->event_count(), std::size_t{3});
    QCOMPARE(plot_->event_mark(1), QPointF(0.5, plot_->value_at_step(0.5)));
    const QString tip = plot_->event_tooltip(1);
    // Event 1 was made with n = 1, hence (1 1 -1), (1 1 3), loss 12.5 + 1 and gain 400 + 1.
    QVERIFY2(tip.contains("h' = (1 1 -1)") && tip.contains("h'' = (1 1 3)"), qPrintable(tip));
    QVERIFY2(tip.contains("psi = 0.500") && tip.contains("loss 13.5 cps") && tip.contains("gain 401 cps"),
             qPrintable(tip));
    QVERIFY2(tip.contains("width (FWHM) 0.0830"), qPrintable(tip));
    plot_->show_psi(0, 1);
    PsiChartView& view = *plot_->scan_view();
    // The pointer first lands 8 pixels below the mark and then moves onto it. The tooltip text is
    // polled because it may appear only after further events are handled.
    QTest::mouseMove(view.viewport(), pixel_of(view, plot_->event_mark(1)) + QPoint(0, 8));
    QTest::mouseMove(view.viewport(), pixel_of(view, plot_->event_mark(1)));
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), tip, 2000);
  }

  void export_writes_png_pdf_and_the_steps_in_view_as_csv() {
    QTemporaryDir dir;
    plot_->show_psi(0.0, 0.1);
    // The exports return an empty string on success and the reason on failure, as the last check
    // of this test shows.
    QCOMPARE(plot_->export_png(dir.filePath("v.png")), QString());
    QCOMPARE(plot_->export_pdf(dir.filePath("v.pdf")), QString());
    QCOMPARE(plot_->export_csv(dir.filePath("v.csv")), QString());
    QImage png(dir.filePath("v.png"));
    QVERIFY(png.width() > 500);
    QFile pdf(dir.filePath("v.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly) && pdf.read(5) == "%PDF-");
    QFile csv(dir.filePath("v.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    // Skipping empty parts drops the piece after the final line end, so the count is the header
    // plus one line per step. Both ends of the view are included.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 6);  // 0.00, 0.02, ..., 0.10
    QCOMPARE(lines[0], QString("psi_degrees,calculated_cps,measured_cps"));
    QVERIFY2(lines[1].startsWith("0.0000,"), qPrintable(lines[1]));
    QVERIFY(!plot_->export_csv("/nonexistent/folder/v.csv").isEmpty());
  }

private:
  std::unique_ptr<ScanPlot> plot_;
};

// The caller needs a running QApplication, since the tests create widgets. The result is 0 only if
// all tests pass.
int run_plot_tests(int argc, char** argv) {
  ScanPlotTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "scan_plot_test.moc"
