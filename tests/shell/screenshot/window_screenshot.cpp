// The real window on an X server: a run through the menu, then a screenshot checked for a
// drawn menu bar and status bar, written into the build tree.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <set>

#include "../deck_folder.h"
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

// Takes the screenshot while the page would be shown (the run's texts are on the window).
class ScreenshotPrograms : public OutsidePrograms {
public:
  explicit ScreenshotPrograms(const QtWindowKit& kit) : kit_(kit) {}
  QImage shot;
  void edit_text(const std::string&) override { take(); }
  void view_page(const Viewer&, const std::string&) override { take(); }

private:
  void take() {
    if (!shot.isNull()) return;
    KitWindow* window = kit_.window();
    QTest::qWait(300);
    shot = window->screen()->grabWindow(window->winId()).toImage();
  }
  const QtWindowKit& kit_;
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

}  // namespace

class WindowScreenshotTest : public QObject {
  Q_OBJECT

private slots:
  void window_shows_menu_and_status_bar_after_a_run() {
    DeckFolder decks("decks-XXXXXX");
    const std::string deck = decks.add("examples/si222ag2_noscan.inp");
    QTemporaryDir gs_folder;  // an executable `gs`: the built-in page view is chosen
    QFile gs(gs_folder.filePath("gs"));
    gs.open(QIODevice::WriteOnly);
    gs.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    ScriptedDialogKit kit;
    kit.answers = {deck, decks.file("si222ag2_noscan.out")};
    ScreenshotPrograms programs(kit);
    Shell shell(kit, programs, {gs_folder.path().toStdString(), {}});
    shell.start_up();
    QVERIFY(QTest::qWaitForWindowExposed(kit.window()));
    shell.command(kStart);

    const QImage& shot = programs.shot;
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(KORVA_SCREENSHOT));
    const QRect menu = kit.window()->menuBar()->geometry();
    const QRect status = kit.window()->statusBar()->geometry();
    const QRect text = kit.window()->text_area()->geometry();
    QVERIFY2(drawn_pixels(shot, menu) > 200, "menu bar blank");
    QVERIFY2(drawn_pixels(shot, status) > 200, "status bar blank");
    QVERIFY2(drawn_pixels(shot, text) > 200, "text area blank");
    shell.command(kExit);
  }
};

}  // namespace korva::shell::testing

QTEST_MAIN(korva::shell::testing::WindowScreenshotTest)
#include "window_screenshot.moc"
