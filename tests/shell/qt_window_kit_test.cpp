// The Qt window kit on the offscreen platform: menu, status bar, text area, messages, busy runs.
#include <QAbstractSeries>
#include <QAction>
#include <QCheckBox>
#include <QChart>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "deck_folder.h"
#include "fake_window_kit.h"
#include "shell/qt_programs.h"
#include "shell/text_editor.h"
#include "shell/fit_dialog.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

// Drives the real window kit, its editor, dialogs and viewer launch through Qt events and checks
// what the user would see. Calls such as next_message, run_busy and the shell's event loop block,
// so a test queues its clicks with a timer first and lets the blocking call deliver them. The menu
// below is shared by the tests that open a window directly; the tests with a Shell let the shell
// build the menu. Windows, settings and monitors are local to a test, so no state passes from one
// test to the next.
const std::vector<MenuItem> kMenu{{kStart, kStartText, "Ctrl+R"},    {kGhostview, kGhostviewText, ""},
                                  {kEditInput, kEditInputText, ""}, {kHelpInput, kHelpInputText, ""},
                                  {kEditOutput, kEditOutputText, ""}, {kExit, kExitText, "Ctrl+Q"}};

// Reads the top-level entries in the order shown, with the ampersands still in, so a moved
// mnemonic shows up in a comparison.
QStringList menu_bar_texts(const KitWindow& window) {
  QStringList texts;
  for (const QAction* action : window.menuBar()->actions()) texts << action->text();
  return texts;
}

}  // namespace

// QTest runs the private slots by itself; a slot ending in _data supplies the rows for the slot of
// the same name without that ending, which then runs once per row.
class QtWindowKitTest : public QObject {
  Q_OBJECT

private slots:
  void window_has_the_menu_status_bar_and_text_area() {
    QtWindowKit kit;
    kit.initialise();
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    QCOMPARE(window.windowTitle(), QString("korva-99"));
    // The words as the shell gives them, each on a letter of its own.
    QCOMPARE(menu_bar_texts(window), (QStringList{"&Start KORVA-99", "&Ghostview", "&Edit input-file",
                                                  "&Help input-file", "Edit &output-file", "E&xit"}));
    QCOMPARE(window.menu_action(kExit)->shortcut(), QKeySequence("Ctrl+Q"));
    kit.set_menu_state(kGhostview, false);
    QVERIFY(!window.menu_action(kGhostview)->isEnabled());
    QVERIFY(window.menu_action(kStart)->isEnabled());
    kit.out_status_bar("korva-99 running");
    QCOMPARE(window.status(), QString("korva-99 running"));
    // Lines are ordered by the second coordinate, not by the order of the calls: 2000 comes above
    // 5000 although it was written later. Writing to a position already in use replaces its text,
    // so three calls leave two lines.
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
    // Queued before the blocking call: the zero timer fires only once next_message runs the event
    // loop, when the kit is waiting and takes the choice. Had the earlier Help click been kept, it
    // would come out here instead of Start.
    QTimer::singleShot(0, [&] { window.menu_action(kStart)->trigger(); });
    const Message chosen = kit.next_message();
    QCOMPARE(chosen.type, kMenuSelect);
    QCOMPARE(chosen.item, kStart);
    // A close by the user becomes a message and leaves the window up, unlike kit.close(), which
    // does hide it.
    QTimer::singleShot(0, [&] { window.close(); });
    QCOMPARE(kit.next_message().type, kCloseRequest);
    QVERIFY(window.isVisible());  // only the shell closes the window
  }

  void distinct_mnemonics_move_only_the_letters_taken_before_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unique stay") << QStringList{"&Start", "&Ghostview"} << QStringList{"&Start", "&Ghostview"};
    // The first text keeps E. The second finds E taken and moves to the o that starts its next
    // word, ahead of the nearer d; the third has no further word, so it takes the next free letter
    // inside, x.
    QTest::newRow("three on E") << QStringList{"&Edit in", "&Edit out", "&Exit"}
                                << QStringList{"&Edit in", "Edit &out", "E&xit"};
    // A text without an ampersand gets one too: S is taken by Stop, so Start falls to t.
    QTest::newRow("none given") << QStringList{"&Stop", "Start"} << QStringList{"&Stop", "S&tart"};
    // With a and b both taken, the last text loses its ampersand rather than share a letter.
    QTest::newRow("no letter left") << QStringList{"&ab", "&ba", "&a"} << QStringList{"&ab", "&ba", "a"};
  }
  void distinct_mnemonics_move_only_the_letters_taken_before() {
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    QCOMPARE(distinct_mnemonics(texts), expected);
  }

  // The window stays live: the progress line follows the monitor and Stop sets its flag;
  // clicks on the greyed menu are neither taken nor replayed later.
  void busy_run_shows_progress_and_stops() {
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    // Only Exit is enabled again after the run, so the first message read at the end shows whether
    // a click made during the run was held back.
    for (const MenuItem& item : kMenu) kit.set_menu_state(item.id, false);
    RunMonitor monitor;
    monitor.start();
    int ticks = 0;
    QString shown;
    QTimer timer;
    // Ticks arrive only if run_busy keeps handling events while the job works. The fifth tick
    // reads the progress text while the job is still going, and the sixth presses Stop, the only
    // thing that ends the job's loop; without live events this test would hang.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      window.menu_action(kStart)->trigger();
      if (ticks == 5) shown = window.progress()->text();
      if (ticks == 6) window.stop_button()->click();
    });
    timer.start(30);
    // Atomic because the job writes it from another thread than the one that checks it.
    std::atomic<bool> on_worker{false};
    const auto caller = std::this_thread::get_id();
    kit.run_busy(
        [&] {
          on_worker = std::this_thread::get_id() != caller;
          monitor.update({2, 2, 10, 0.5, 0.0});
          while (!monitor.stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        monitor);
    timer.stop();
    QVERIFY(on_worker);
    QVERIFY(ticks >= 6);
    // Only the start of the text is compared, since the seconds at the end depend on how fast the
    // machine is.
    QVERIFY2(shown.startsWith("pass 2 of 2 - search 50 % - scan 0 % - 0:0"), qPrintable(shown));
    // The 0.25 is the mean of search 0.5 and scan 0.0, and the 1 is the pass already finished;
    // 62.5 percent rounds up to 63.
    QCOMPARE(window.progress()->value(), 63);  // (1 + 0.25) / 2
    QVERIFY(window.progress()->isHidden() && window.stop_button()->isHidden());
    kit.set_menu_state(kExit, true);
    QTimer::singleShot(0, [&] { window.menu_action(kExit)->trigger(); });
    QCOMPARE(kit.next_message().item, kExit);  // none of the Starts during the run was kept
  }

  // Closing the window during a run asks; yes stops the run and closes after it, no goes on.
  void close_during_a_run_asks_first_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("stop and quit") << true;
    QTest::newRow("keep running") << false;
  }
  void close_during_a_run_asks_first() {
    QFETCH(bool, answer);
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    QStringList questions;
    kit.set_question([&](const QString& q) {
      questions << q;
      return answer;
    });
    RunMonitor monitor;
    monitor.start();
    // Fires 20 ms into the run, well inside the 400 ms that the job lasts when nobody stops it.
    // That limit lets the "keep running" row end by itself.
    QTimer::singleShot(20, [&] { kit.window()->close(); });
    QElapsedTimer clock;
    clock.start();
    kit.run_busy(
        [&] {
          while (!monitor.stop && clock.elapsed() < 400) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        monitor);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(monitor.stop.load(), answer);
    QVERIFY(kit.window()->isVisible());
    // After a yes the close request is held until the run is over and then handed out as an
    // ordinary message. After a no there is none to read, so next_message is not called.
    if (answer) QCOMPARE(kit.next_message().type, kCloseRequest);
  }

  void progress_text_and_share() {
    // The time is given in minutes and whole seconds: 72.4 s becomes 1:12.
    QCOMPARE(progress_text({1, 2, 5, 0.4, 0.1}, 72.4), std::string("pass 1 of 2 - search 40 % - scan 10 % - 1:12"));
    QCOMPARE(progress_percent({1, 1, 0, 1.0, 1.0}), 100);
    // Search done and scan not begun is half of the first pass, and half a pass out of two is 25
    // percent.
    QCOMPARE(progress_percent({1, 2, 0, 1.0, 0.0}), 25);
    // Pass 3 of 2 counts as pass 2, the NaN as 0 and the 2.0 as 1, which gives (1 + 0.5) / 2 = 75
    // percent.
    QCOMPARE(progress_percent({3, 2, 0, std::nan(""), 2.0}), 75);  // out-of-range values are clamped
  }

  void busy_run_passes_on_an_exception() {
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    RunMonitor monitor;
    bool caught = false;
    try {
      // The job runs on a worker thread, where an escaping exception would end the program, so
      // run_busy has to carry it over to the caller. The progress line must be put away on this
      // path as well.
      kit.run_busy([] { throw std::runtime_error("job failed"); }, monitor);
    } catch (const std::runtime_error&) {
      caught = true;
    }
    QVERIFY(caught);
    QVERIFY(kit.window()->progress()->isHidden());
  }

  // Synthetic key presses on the real window: Alt+E three times opens the input deck (one
  // editor, raised again) and never reaches Exit.
  void alt_e_three_times_leaves_the_window_open() {
    DeckFolder decks;
    const std::string deck = decks.add("examples/si222ag2_noscan.inp");
    QtWindowKit kit;
    kit.set_settings_file(decks.path() + "/settings.ini");
    // Declared after the kit and before the shell, so that the shell, which refers to both, is
    // destroyed first and the kit last.
    QtPrograms programs(&kit);
    Shell shell(kit, programs, {});
    shell.start_up();
    QVERIFY(shell.open_deck(deck));
    KitWindow& window = *kit.window();
    int presses = 0;
    bool open_after = false;
    std::size_t editors = 0;
    // The function queues itself again by name, so it is captured by reference and must outlive
    // the event loop. Presses are 100 ms apart to let an editor open in between.
    std::function<void()> press = [&] {
      window.activateWindow();
      // A newly opened editor can take the activation, and a mnemonic works only in the active
      // window, so the main window is made active again before the key press.
      QApplication::setActiveWindow(&window);
      QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
      if (++presses < 3) {
        QTimer::singleShot(100, press);
        return;
      }
      // The state is recorded before Exit is triggered, because Exit ends event_loop and closes
      // the editors. Had Alt+E reached Exit earlier, the loop would have ended with fewer than
      // three presses.
      QTimer::singleShot(200, [&] {
        open_after = window.isVisible();
        editors = programs.editors().size();
        window.menu_action(kExit)->trigger();
      });
    };
    QTimer::singleShot(100, press);
    shell.event_loop();
    QCOMPARE(presses, 3);
    QVERIFY(open_after);
    QCOMPARE(editors, std::size_t{1});
    QCOMPARE(programs.editors().size(), std::size_t{0});  // Exit closed the editor
  }

  void editor_refuses_binary_files() {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The length is given because the data ends in two zero bytes; without it the array would stop
    // after eight of the ten.
    file.write(QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    file.close();
    TextEditor editor(path);
    QVERIFY(editor.text()->toPlainText().isEmpty());
    QVERIFY(!editor.can_save());
    QVERIFY(editor.note().contains("binary data"));
    // Saving must fail here: the editor shows no text, and writing that back would empty the file.
    QVERIFY(!editor.save());
  }

  void exit_from_the_real_menu_ends_the_shell() {
    QTemporaryDir settings;
    QtWindowKit kit;
    FakeWindowKit unused;
    FakePrograms programs(unused);
    kit.set_settings_file(settings.filePath("settings.ini"));
    Shell shell(kit, programs, {});
    // The window is looked up when the timer fires, not now, since shell.main() has yet to open
    // it.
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
    // The script writes the number of arguments and the first one to a scratch file, then renames
    // it. The name args therefore appears only when the content is complete, and the wait below
    // cannot read half a file.
    script.write("#!/bin/sh\nsleep 2\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/a\"\n"
                 "mv \"$(dirname \"$0\")/a\" \"$(dirname \"$0\")/args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Spaces, a semicolon, a command substitution, quotes and a star: an interpreter would split
    // or run this name, and the count would differ from 1 or the text would change.
    const std::string page = "/tmp/a b; touch x $(echo y) '\"*.ps";
    QtPrograms programs;
    QElapsedTimer clock;
    clock.start();
    // An empty result means the viewer was started; otherwise the result is the reason, as with
    // the missing program at the end.
    QCOMPARE(programs.view_page({ViewerKind::External, viewer.toStdString(), "viewer"}, page), std::string());
    QVERIFY(clock.elapsed() < 1500);  // the viewer (two seconds) runs on its own
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("args")), 5000);
    QFile args(dir.filePath("args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()), "1\n" + QString::fromStdString(page) + "\n");
    const std::string why = programs.view_page({ViewerKind::External, dir.filePath("missing").toStdString(), "m"}, "");
    QVERIFY2(!why.empty(), why.c_str());
  }

  // Fit sits on the tool bar (the menu keeps its six commands); a fit shows its fitted scan
  // and its report in the panes.
  void tool_bar_fit_sends_its_message_and_a_fit_is_shown() {
    QtWindowKit kit;
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    QCOMPARE(menu_bar_texts(window).size(), 6);
    QVERIFY(window.fit_action() != nullptr);
    QVERIFY(!window.menuBar()->actions().contains(window.fit_action()));
    QTimer::singleShot(0, [&] { window.fit_action()->trigger(); });
    QCOMPARE(kit.next_message().type, kFit);
    // Fit lies outside the menu, so greying the menu items does not reach it; showing the progress
    // line is what disables it during a run.
    window.show_progress(true);
    QVERIFY(!window.fit_action()->isEnabled());
    window.show_progress(false);
    QVERIFY(window.fit_action()->isEnabled());

    api::FitResult fit;
    fit.psi = {176.0, 176.001, 176.002};
    fit.fitted = {20, 40, 21};
    fit.measured = {19.5, 41, 22};
    kit.show_fit(fit, {}, "Fit of the calculated to the measured scan: ok\n");
    QCOMPARE(window.report()->toPlainText(), QString("Fit of the calculated to the measured scan: ok\n"));
    QCOMPARE(window.plot()->line_name(), QString("fitted"));
    QStringList names;
    for (const QAbstractSeries* series : window.plot()->scan_view()->chart()->series()) names << series->name();
    // The fitted scan takes the place of the calculated one in the chart instead of being drawn
    // beside it.
    QVERIFY(names.contains("fitted") && names.contains("measured") && !names.contains("calculated"));
    QCOMPARE(window.plot()->view_from(), 176.0);
  }

  void fit_dialog_starts_with_offset_scale_and_background_free() {
    FitDialog dialog({"examples/si222ag2_obs.inp", "si222ag2.obs", {176, 179}});
    FitChoice c = dialog.choice();
    QCOMPARE(c.free, (std::vector<std::string>{"psi0", "scale", "background"}));
    QCOMPARE(c.counting_time, 0.0);  // no time given: the file's, else estimated
    // Box 4 is the radius, and boxes 0 to 2 are the three that start free. The choice is read anew
    // after each change, as the earlier copy does not follow the dialog.
    dialog.parameter(4)->setChecked(true);
    dialog.counting_time()->setValue(10);
    c = dialog.choice();
    QCOMPARE(c.free, (std::vector<std::string>{"psi0", "scale", "background", "radius"}));
    QCOMPARE(c.counting_time, 10.0);
    for (int i : {0, 1, 2, 4}) dialog.parameter(i)->setChecked(false);
    QVERIFY(!dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());  // nothing to fit
    dialog.parameter(2)->setChecked(true);
    QVERIFY(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
  }

  void filters_become_qt_name_filters() {
    // The text before the first bar is the label; the semicolons between the patterns become
    // spaces inside the brackets, and the closing bar is dropped.
    QCOMPARE(qt_name_filter("Input file|*.inp;*.in;*.ein;*.txt|"), QString("Input file (*.inp *.in *.ein *.txt)"));
    QCOMPARE(qt_name_filter("Output file|*.out;*.aus|"), QString("Output file (*.out *.aus)"));
  }
};

// Needs a running QApplication, as the tests create widgets. The result is 0 when all tests pass.
int run_kit_tests(int argc, char** argv) {
  QtWindowKitTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "qt_window_kit_test.moc"
