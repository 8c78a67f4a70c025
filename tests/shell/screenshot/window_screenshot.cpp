// The real window on an X server: the README's example run through the menu with an event's
// tooltip showing, the measured scans of the examples drawn, the plot pane zoomed into one
// event, a middle-button paste into the editors, and the built-in page view; screenshots
// checked for drawn parts and written into the build tree.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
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
#include "../plot_pixels.h"
#include "../private_home.h"
#include "shell/cif_dialog.h"
#include "shell/export_dialog.h"
#include "shell/fit_dialog.h"
#include "shell/page_view.h"
#include "shell/text_editor.h"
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

// The scan chart's plot area in a picture grabbed by grab_around().
QRect plot_area_around(const PsiChartView& view, const QWidget& window) {
  return plot_area_in(view).translated(inside(*view.viewport(), window).topLeft());
}

// A deck of the examples in a folder of its own, with the measured scans it may name.
std::string example_deck(DeckFolder& folder, const QString& deck) {
  for (const char* scan : {"si222ag2.obs", "si222ag2.dat", "si222ag2_hasylab.dat", "si222ag2.spec", "yig.dat"}) folder.add(QString("examples/") + scan);
  return folder.add("examples/" + deck);
}

// The strongest event of the plot, in the scan chart's pixels.
QPoint strongest_event(const ScanPlot& plot) {
  std::size_t strongest = 0;
  for (std::size_t i = 0; i < plot.event_count(); ++i)
    if (plot.event_mark(i).y() > plot.event_mark(strongest).y()) strongest = i;
  return plot.scan_view()->chart()->mapToPosition(plot.event_mark(strongest)).toPoint();
}

}  // namespace

class WindowScreenshotTest : public QObject {
  Q_OBJECT

private slots:
  // The README's picture: the silicon example's calculated and measured scans with an event's
  // tooltip, the report beside them.
  void window_after_a_run_of_the_silicon_example() {
    DeckFolder decks("decks-XXXXXX");
    const std::string deck = example_deck(decks, "si222ag2_obs.inp");
    ScriptedDialogKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    kit.answers = {deck, decks.file("si222ag2_obs.out")};
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {"", {}});
    shell.start_up();
    KitWindow& window = *kit.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell.command(kStart);
    QVERIFY2(window.plot()->event_count() > 0, qPrintable(window.status()));
    window.resize(1280, 820);
    QTest::qWait(300);
    PsiChartView& view = *window.plot()->scan_view();
    const QPoint mark = strongest_event(*window.plot());
    QTest::mouseMove(view.viewport(), mark + QPoint(0, 10));
    QTest::mouseMove(view.viewport(), mark);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::text().isEmpty(), 3000);
    QTest::qWait(400);

    const QImage shot = grab_around(window);
    QVERIFY(shot.save(KORVA_SCREENSHOT));
    QVERIFY2(drawn_pixels(shot, inside(*window.menuBar(), window)) > 200, "menu bar blank");
    QVERIFY2(drawn_pixels(shot, inside(*window.statusBar(), window)) > 200, "status bar blank");
    QVERIFY2(drawn_pixels(shot, inside(*window.text_area(), window)) > 200, "text area blank");
    QVERIFY2(drawn_pixels(shot, inside(view, window)) > 5000, "plot blank");
    const int measured = pixels_of(shot, plot_area_around(view, window), kMeasuredPixel);
    QVERIFY2(measured > 500, qPrintable(QString("measured scan not drawn: %1 pixels").arg(measured)));
    shell.command(kExit);
  }

  // Each kind of measured scan shows in the real window, whole and zoomed in.
  void measured_scans_are_drawn_in_the_window_data() {
    QTest::addColumn<QString>("deck");
    QTest::newRow("silicon") << "si222ag2_obs.inp";
    QTest::newRow("HASYLAB") << "si222ag2_hasylab.inp";
    QTest::newRow("SPEC") << "si222ag2_spec.inp";
    QTest::newRow("YIG") << "yig.inp";
  }
  void measured_scans_are_drawn_in_the_window() {
    QFETCH(QString, deck);
    DeckFolder decks("decks-XXXXXX");
    const std::string path = example_deck(decks, deck);
    ScriptedDialogKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {"", {}});
    shell.start_up();
    KitWindow& window = *kit.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell.run_deck(path, decks.file("run.out"));
    QVERIFY2(!window.plot()->empty(), qPrintable(window.status()));
    window.resize(1280, 820);
    QTest::qWait(300);
    PsiChartView& view = *window.plot()->scan_view();
    const int whole = pixels_of(grab_around(window), plot_area_around(view, window), kMeasuredPixel);
    QVERIFY2(whole > 150, qPrintable(QString("%1 pixels of the measured scan").arg(whole)));
    window.plot()->zoom_by(0.3, 0.5 * (window.plot()->view_from() + window.plot()->view_to()));
    QTest::qWait(200);
    const int zoomed = pixels_of(grab_around(window), plot_area_around(view, window), kMeasuredPixel);
    QVERIFY2(zoomed > 30, qPrintable(QString("%1 pixels of the measured scan, zoomed in").arg(zoomed)));
    shell.command(kExit);
  }

  // A middle-button paste after a click elsewhere (the X selection owned by another program
  // part) goes in as plain text at the place clicked, in the help view and in an editor.
  void middle_button_pastes_the_selection_as_plain_text() {
    if (!QGuiApplication::clipboard()->supportsSelection()) QSKIP("no X selection on this platform");
    DeckFolder decks("decks-XXXXXX");
    const std::string deck = example_deck(decks, "si222ag2_noscan.inp");
    ScriptedDialogKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {"", {}});
    shell.start_up();
    QVERIFY(shell.open_deck(deck));
    shell.command(kHelpInput);
    shell.command(kEditInput);
    QCOMPARE(programs.editors().size(), std::size_t{2});
    for (TextEditor* editor : programs.editors()) {
      QVERIFY(QTest::qWaitForWindowExposed(editor));
      QGuiApplication::clipboard()->setText("pasted words", QClipboard::Selection);
      QTest::mouseClick(kit.window()->text_area(), Qt::LeftButton, {}, QPoint(20, 20));  // a click elsewhere
      QWidget* text = editor->text()->viewport();
      QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::mouseClick(text, Qt::MiddleButton, {}, QPoint(5, 5));
      QTRY_VERIFY_WITH_TIMEOUT(editor->text()->toPlainText().contains("pasted words"), 2000);
      QVERIFY(editor->modified());
      if (!editor->remark().isEmpty()) QVERIFY(editor->grab().toImage().save(QString(KORVA_BUILD_DIR) + "/korva_help_view.png"));
      editor->set_unsaved_question([] { return UnsavedAnswer::Discard; });
    }
    shell.command(kExit);
  }

  // After a fit of the scan values the diagram keeps the run's events and no deck is offered.
  void window_after_a_fit() {
    DeckFolder decks("decks-XXXXXX");
    const std::string deck = example_deck(decks, "si222ag2_obs.inp");
    ScriptedDialogKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    QStringList questions;
    kit.set_question([&](const QString& q) {
      questions << q;
      return false;
    });
    kit.set_fit_answer([] {
      FitChoice c;
      c.free = {"psi0", "scale", "background"};
      c.counting_time = 10;
      return std::optional<FitChoice>(c);
    });
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {"", {}});
    shell.start_up();
    KitWindow& window = *kit.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shell.run_deck(deck, decks.file("run.out"));
    shell.fit_deck();
    QCOMPARE(window.plot()->line_name(), QString("fitted"));
    QVERIFY(questions.isEmpty());
    window.resize(1280, 820);
    QTest::qWait(300);
    const QImage shot = grab_around(window);
    QVERIFY(shot.save(KORVA_FIT_SCREENSHOT));
    PsiChartView& diagram = *window.plot()->diagram_view();
    QVERIFY(diagram.isVisible());
    QVERIFY2(pixels_of(shot, plot_area_around(diagram, window), QColor(0, 140, 60)) > 50, "no events in the diagram");
    QVERIFY(pixels_of(shot, plot_area_around(*window.plot()->scan_view(), window), kMeasuredPixel) > 500);
    shell.command(kExit);
  }

  // The dialogs as a user sees them (written into the build tree beside the screenshots).
  void dialogs_are_drawn() {
    CifDialog cif;
    FitDialog fit({"si222ag2_obs.inp", "si222ag2.obs", {176, 179}});
    ExportDialog export_view(QSize(740, 560));
    const std::pair<QDialog*, const char*> dialogs[] = {
        {&cif, "korva_dialog_cif.png"}, {&fit, "korva_dialog_fit.png"}, {&export_view, "korva_dialog_export.png"}};
    for (const auto& [dialog, name] : dialogs) {
      dialog->show();
      QVERIFY(QTest::qWaitForWindowExposed(dialog));
      QTest::qWait(100);
      const QImage shot = dialog->grab().toImage();
      QVERIFY(shot.save(QString(KORVA_BUILD_DIR) + "/" + name));
      QVERIFY2(drawn_pixels(shot, shot.rect()) > 2000, name);
      dialog->hide();
    }
  }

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
    QVERIFY(shot.save(KORVA_ZOOM_SCREENSHOT));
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
