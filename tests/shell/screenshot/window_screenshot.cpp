// The real window on an X server: a run through the menu, the plot pane zoomed into one event
// with its tooltip showing, and the built-in page view; screenshots checked for drawn parts
// and written into the build tree.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>
#include <map>

#include "../deck_folder.h"
#include "../private_home.h"
#include "shell/page_view.h"
#include "shell/qt_programs.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace korva::shell::testing {

namespace {

// The Qt kit with the two file dialogs answered by the test.
class ScriptedDialogKit : public QtWindowKit {
public:
  std::vector<std::string> answers;
  std::string select_file(const std::string&, FileDialogKind, const std::string& start,
                          const std::string&) override {
    confirmed_ = !answers.empty();
    if (!confirmed_) return start;
    const std::string name = answers.front();
    answers.erase(answers.begin());
    return name;
  }
  bool last_dialog_confirmed() const override { return confirmed_; }

private:
  bool confirmed_ = false;
};

// Pixels of the region that differ from its most common colour.
int drawn_pixels(const QImage& image, const QRect& region) {
  std::map<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y)];
  int most = 0, all = 0;
  for (const auto& [colour, n] : counts) {
    most = std::max(most, n);
    all += n;
  }
  return all - most;
}

// The screen around the window (and the tooltip beside it), as the user sees it.
QImage grab_around(const QWidget& window) {
  const QRect frame = window.frameGeometry().adjusted(0, 0, 40, 40);
  return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

QRect inside(const QWidget& widget, const QWidget& window) {
  const QPoint at = widget.mapTo(&window, QPoint(0, 0)) + (window.geometry().topLeft() - window.frameGeometry().topLeft());
  return QRect(at, widget.size());
}

}  // namespace

class WindowScreenshotTest : public QObject {
  Q_OBJECT

private slots:
  void window_after_a_run_with_the_plot_zoomed_into_one_event() {
    DeckFolder decks("decks-XXXXXX");
    const std::string deck = decks.add("examples/yig.inp");
    decks.add("examples/yig.dat");
    ScriptedDialogKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    kit.answers = {deck, decks.file("yig.out")};
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {"", {}});
    shell.start_up();
    KitWindow& window = *kit.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell.command(kStart);
    QVERIFY2(window.plot()->event_count() > 0, qPrintable(window.status()));
    window.resize(1280, 820);
    QTest::qWait(300);

    // The strongest event, with a little of the scan on each side.
    ScanPlot& plot = *window.plot();
    std::size_t strongest = 0;
    for (std::size_t i = 0; i < plot.event_count(); ++i)
      if (plot.event_mark(i).y() > plot.event_mark(strongest).y()) strongest = i;
    const double psi = plot.event_mark(strongest).x();
    plot.show_psi(psi - 0.6, psi + 0.6);
    QTest::qWait(200);
    PsiChartView& view = *plot.scan_view();
    const QPoint mark = view.chart()->mapToPosition(plot.event_mark(strongest)).toPoint();
    QTest::mouseMove(view.viewport(), mark + QPoint(0, 10));
    QTest::mouseMove(view.viewport(), mark);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::text().isEmpty(), 3000);
    QTest::qWait(400);

    const QImage shot = grab_around(window);
    QVERIFY(shot.save(KORVA_SCREENSHOT));
    QVERIFY2(drawn_pixels(shot, inside(*window.menuBar(), window)) > 200, "menu bar blank");
    QVERIFY2(drawn_pixels(shot, inside(*window.statusBar(), window)) > 200, "status bar blank");
    QVERIFY2(drawn_pixels(shot, inside(*window.text_area(), window)) > 200, "text area blank");
    QVERIFY2(drawn_pixels(shot, inside(*plot.scan_view(), window)) > 5000, "plot blank");
    shell.command(kExit);
  }

  void built_in_page_view() {
    if (QStandardPaths::findExecutable("gs").isEmpty()) QSKIP("Ghostscript (gs) is not installed");
    DeckFolder decks("decks-XXXXXX");
    const std::string deck = decks.add("examples/si222ag2_noscan.inp");
    ScriptedDialogKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {"", {}});
    shell.start_up();
    shell.run_deck(deck, decks.file("si.out"));
    QVERIFY(!shell.page_file().empty());
    QCOMPARE(programs.view_page({ViewerKind::BuiltIn, "gs", "gs"}, shell.page_file()), std::string());
    PageView& view = *programs.page_view();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(300);
    const QImage shot = view.grab().toImage();
    QVERIFY(shot.save(KORVA_PAGE_SCREENSHOT));
    QVERIFY2(drawn_pixels(shot, view.picture()->geometry()) > 5000, "page blank");
    // The page is upright (wider than high) and whole at the default size.
    QVERIFY(view.picture()->pixmap().width() > view.picture()->pixmap().height());
    QVERIFY(view.picture()->pixmap().width() <= view.width());
    shell.command(kExit);
  }
};

}  // namespace korva::shell::testing

int main(int argc, char** argv) {
  const korva::shell::testing::PrivateHome home;  // before the application
  QApplication app(argc, argv);
  korva::shell::testing::WindowScreenshotTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "window_screenshot.moc"
