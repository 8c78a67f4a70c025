// The Qt window kit on the offscreen platform: menu, status bar, text area, messages, busy runs.
#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "fake_window_kit.h"
#include "shell/qt_programs.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

const std::vector<MenuItem> kMenu{{kStart, kStartText},       {kGhostview, kGhostviewText},
                                  {kEditInput, kEditInputText}, {kHelpInput, kHelpInputText},
                                  {kEditOutput, kEditOutputText}, {kExit, kExitText}};

QStringList menu_bar_texts(const KitWindow& window) {
  QStringList texts;
  for (const QAction* action : window.menuBar()->actions()) texts << action->text();
  return texts;
}

}  // namespace

class QtWindowKitTest : public QObject {
  Q_OBJECT

private slots:
  void window_has_the_menu_status_bar_and_text_area() {
    QtWindowKit kit;
    kit.initialise();
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    QCOMPARE(window.windowTitle(), QString("korva-99"));
    QCOMPARE(menu_bar_texts(window), (QStringList{"&Start KORVA-99", "&Ghostview", "&Edit input-file",
                                                  "&Help input-file", "&Edit output-file", "&Exit"}));
    kit.set_menu_state(kGhostview, false);
    QVERIFY(!window.menu_action(kGhostview)->isEnabled());
    QVERIFY(window.menu_action(kStart)->isEnabled());
    kit.out_status_bar("korva-99 running");
    QCOMPARE(window.status(), QString("korva-99 running"));
    kit.out_string(100, 5000, "second");
    kit.out_string(100, 2000, "first");
    kit.out_string(100, 5000, "second again");
    QCOMPARE(window.text_area()->lines(), (QStringList{"first", "second again"}));
    kit.clear();
    QVERIFY(window.text_area()->lines().isEmpty());
    kit.close();
    QVERIFY(!window.isVisible());
  }

  void next_message_gives_menu_items_and_close_requests() {
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    window.menu_action(kHelpInput)->trigger();  // not waiting: not taken
    QTimer::singleShot(0, [&] { window.menu_action(kStart)->trigger(); });
    const Message chosen = kit.next_message();
    QCOMPARE(chosen.type, kMenuSelect);
    QCOMPARE(chosen.item, kStart);
    QTimer::singleShot(0, [&] { window.close(); });
    QCOMPARE(kit.next_message().type, kCloseRequest);
    QVERIFY(window.isVisible());  // only the shell closes the window
  }

  void busy_run_keeps_the_window_going_and_takes_no_message() {
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      window.menu_action(kStart)->trigger();
    });
    timer.start(10);
    std::atomic<bool> on_worker{false};
    const auto caller = std::this_thread::get_id();
    kit.run_busy([&] {
      on_worker = std::this_thread::get_id() != caller;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    timer.stop();
    QVERIFY(on_worker);
    QVERIFY(ticks > 3);  // events were handled while the job ran
    QTimer::singleShot(0, [&] { window.menu_action(kExit)->trigger(); });
    QCOMPARE(kit.next_message().item, kExit);  // none of the Starts during the run was kept
  }

  void busy_run_passes_on_an_exception() {
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    bool caught = false;
    try {
      kit.run_busy([] { throw std::runtime_error("job failed"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    QVERIFY(caught);
  }

  void exit_from_the_real_menu_ends_the_shell() {
    QtWindowKit kit;
    FakeWindowKit unused;
    FakePrograms programs(unused);
    Shell shell(kit, programs, {});
    QTimer::singleShot(0, [&] { kit.window()->menu_action(kExit)->trigger(); });
    QCOMPARE(shell.main(), 0);
    QVERIFY(!kit.window()->isVisible());
    QCOMPARE(kit.window()->status(), QString("no PostScript viewer found"));
    QVERIFY(!kit.window()->menu_action(kGhostview)->isEnabled());
  }

  // The page name reaches the viewer as one argument, untouched by any command interpreter.
  void outside_viewer_gets_the_page_as_one_argument() {
    QTemporaryDir dir;
    const QString viewer = dir.filePath("viewer");
    QFile script(viewer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string page = "/tmp/a b; touch x $(echo y) '\"*.ps";
    QtPrograms programs;
    programs.view_page({ViewerKind::External, viewer.toStdString(), "viewer"}, page);
    QFile args(dir.filePath("args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()), "1\n" + QString::fromStdString(page) + "\n");
    QVERIFY(!run_and_wait(dir.filePath("missing"), {}));
  }

  void filters_become_qt_name_filters() {
    QCOMPARE(qt_name_filter("Input file|*.inp;*.in;*.ein;*.txt|"), QString("Input file (*.inp *.in *.ein *.txt)"));
    QCOMPARE(qt_name_filter("Output file|*.out;*.aus|"), QString("Output file (*.out *.aus)"));
  }
};

int run_kit_tests(int argc, char** argv) {
  QtWindowKitTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "qt_window_kit_test.moc"
