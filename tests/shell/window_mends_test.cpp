// The window's behaviour around runs and files: quitting during a run asks, a new run starts
// on empty panes, the help text can be saved while it is open, a cancelled print-output
// dialog keeps the last one, recent decks drop files that are gone, pastes are plain text.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "deck_folder.h"
#include "fake_window_kit.h"
#include "shell/cif_dialog.h"
#include "shell/fit_dialog.h"
#include "shell/plain_text_edit.h"
#include "shell/qt_programs.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell/text_editor.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

namespace fs = std::filesystem;

const std::vector<MenuItem> kMenu{{kStart, kStartText, "Ctrl+R"}, {kExit, kExitText, "Ctrl+Q", true}};

void write_deck_stub(const QString& path) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("title\n");
}

QStringList recent_texts(const KitWindow& window) {
  QStringList texts;
  for (const QAction* action : window.recent_menu()->actions())
    if (action->isEnabled()) texts << action->text();
  return texts;
}

}  // namespace

class WindowMendsTest : public QObject {
  Q_OBJECT

private slots:
  // Ctrl+Q, Exit and the close box during a run: each asks; yes stops the run and the
  // window closes after it, no lets it go on.
  void quitting_during_a_run_asks_first_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Ctrl+Q, stop") << "Ctrl+Q" << true;
    QTest::newRow("Ctrl+Q, go on") << "Ctrl+Q" << false;
    QTest::newRow("Exit, stop") << "Exit" << true;
    QTest::newRow("close box, stop") << "close" << true;
  }
  void quitting_during_a_run_asks_first() {
    QFETCH(QString, how);
    QFETCH(bool, answer);
    QTemporaryDir settings;
    QtWindowKit kit;
    kit.set_settings_file(settings.filePath("settings.ini"));
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList questions;
    kit.set_question([&](const QString& q) {
      questions << q;
      return answer;
    });
    RunMonitor monitor;
    monitor.start();
    QTimer::singleShot(30, &window, [&] {
      if (how == "Ctrl+Q") QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
      if (how == "Exit") window.menu_action(kExit)->trigger();
      if (how == "close") window.close();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    kit.run_busy(
        [&] {
          while (!monitor.stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        monitor);
    QCOMPARE(questions, QStringList{"A run is under way. Stop it and quit?"});
    QCOMPARE(monitor.stop.load(), answer);
    if (answer) QCOMPARE(kit.next_message().type, kCloseRequest);
  }

  // The previous run's scan, report and readout are gone before the next run starts.
  void panes_are_emptied_before_a_run() {
    QTemporaryDir settings;
    QtWindowKit kit;
    kit.set_settings_file(settings.filePath("settings.ini"));
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    api::Simulation run;
    run.psi = {1, 2, 3};
    run.calculated = {5, 6, 5};
    kit.show_simulation(run, "report of the last run\n");
    window.plot()->point_at({2, 5});
    const QString hint = [&] {
      ScanPlot fresh;
      return fresh.readout();
    }();
    QVERIFY(!window.plot()->empty() && window.plot()->readout() != hint);
    kit.clear_results();
    QVERIFY(window.plot()->empty());
    QVERIFY(window.report()->toPlainText().isEmpty());
    QCOMPARE(window.plot()->readout(), hint);
  }

  // Help input-file then Save: the help's folder is there as long as its editor is open,
  // and gone once it is closed.
  void help_text_can_be_saved_while_it_is_open() {
    FakeWindowKit fake;
    QtPrograms programs;
    Shell shell(fake, programs, {});
    shell.command(kHelpInput);
    QCOMPARE(programs.editors().size(), std::size_t{1});
    TextEditor& editor = *programs.editors().front();
    const QString path = editor.path();
    QVERIFY(editor.remark().contains("temporary copy"));
    editor.text()->appendPlainText("a note of mine");
    QVERIFY(editor.save());
    QVERIFY(QFile(path).size() > 0);
    QVERIFY(fake.notes.empty());
    // Save As keeps a copy that outlives the window.
    QTemporaryDir mine;
    const QString copy = mine.filePath("my_input_help.txt");
    editor.text()->appendPlainText("and another");
    QVERIFY(editor.save_as(copy));
    QCOMPARE(editor.path(), copy);
    QVERIFY(editor.remark().isEmpty() && !editor.modified());
    editor.close();
    QTRY_VERIFY_WITH_TIMEOUT(!fs::exists(fs::path(path.toStdString()).parent_path()), 2000);
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().endsWith("a note of mine\nand another"));
  }

  // After a cancelled print-output dialog Edit output-file opens the print output the
  // status bar still names.
  void cancelled_output_dialog_keeps_the_last_output() {
    DeckFolder decks;
    const std::string deck = decks.add("examples/si222ag2_noscan.inp"), report = decks.file("si.out");
    FakeWindowKit kit;
    FakePrograms programs(kit);
    Shell shell(kit, programs, {});
    kit.messages = {{kMenuSelect, kStart, {}}, {kMenuSelect, kStart, {}}, {kMenuSelect, kEditOutput, {}}};
    kit.dialogs = {{deck, true}, {report, true}, {deck, true}, {decks.file("other.out"), false}};
    shell.main();
    QCOMPARE(kit.runs, 1);
    QCOMPARE(shell.output_name(), report);
    QVERIFY(kit.statuses.back().find(report) != std::string::npos);
    QCOMPARE(programs.edits.size(), std::size_t{1});
    QCOMPARE(programs.edits[0].path, report);
    QVERIFY(kit.notes.empty());
  }

  // Decks whose files are gone leave the list, at start and when the list is opened (then
  // the status bar names them).
  void recent_decks_drop_files_that_are_gone() {
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.inp"), later = dir.filePath("later.inp");
    write_deck_stub(kept);
    write_deck_stub(later);
    {
      QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
      settings.setValue("recent_decks", QStringList{dir.filePath("gone/never.inp"), later, kept});
    }
    QtWindowKit kit;
    kit.set_settings_file(dir.filePath("settings.ini"));
    kit.open_window("korva-99", kMenu);
    KitWindow& window = *kit.window();
    QCOMPARE(kit.recent_decks(), (QStringList{later, kept}));
    QCOMPARE(recent_texts(window).size(), 2);
    QFile::remove(later);
    window.recent_menu()->popup(window.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY_WITH_TIMEOUT(window.recent_menu()->isVisible(), 2000);
    window.recent_menu()->close();
    QCOMPARE(recent_texts(window).size(), 1);
    QVERIFY2(recent_texts(window).front().startsWith("kept.inp"), qPrintable(recent_texts(window).front()));
    QCOMPARE(window.status(), QString("recent decks: later.inp no longer exists (removed from the list)"));
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    QCOMPARE(settings.value("recent_decks").toStringList(), QStringList{kept});

    // Gone between opening the list and choosing it: not run, dropped, and said.
    QFile::remove(kept);
    window.recent_menu()->actions().front()->trigger();
    QCOMPARE(window.status(), QString("recent decks: kept.inp no longer exists (removed from the list)"));
    QVERIFY(recent_texts(window).isEmpty());
  }

  // Open CIF starts on the converter's defaults and refuses what it would refuse.
  void cif_dialog_has_the_scan_items_with_the_converters_defaults() {
    CifDialog dialog;
    const CifChoice start = dialog.choice();
    QCOMPARE(start.psi_from, -180.0);
    QCOMPARE(start.psi_to, 180.0);
    QCOMPARE(start.steps_per_degree, 50.0);
    QCOMPARE(start.threshold, 0.0);  // a share of the strongest event
    QVERIFY(start.dispersion == CifChoice::Dispersion::Automatic);
    QVERIFY(dialog.radiation()->toolTip().contains("sync:LAMBDA:AMONO:H,K,L:FMONO"));
    dialog.cif()->setText("si.cif");
    QCOMPARE(dialog.problem(), QString());
    dialog.psi_from()->setValue(0);
    dialog.psi_to()->setValue(300);
    QVERIFY(dialog.problem().contains("-180..180"));  // a tube turns within -180..180
    dialog.radiation()->setCurrentText("sync:0.5612:5.43:1,1,1:58.19");
    QCOMPARE(dialog.problem(), QString());
    dialog.psi_from()->setValue(300);
    QVERIFY(dialog.problem().contains("FROM below TO"));
    dialog.dispersion()->setCurrentIndex(1);
    QVERIFY(dialog.choice().dispersion == CifChoice::Dispersion::Xraylib);
  }

  // The fit dialog starts on the deck's measured scan and range (then nothing is passed on)
  // and takes another file (a relative name in the deck's folder) and a narrower range.
  void fit_dialog_chooses_the_measured_scan_and_the_psi_range() {
    FitDialog dialog({"/data/si/si222ag2_obs.inp", "si222ag2.obs", {176, 179}});
    QCOMPARE(dialog.measured()->text(), QString("si222ag2.obs"));
    FitChoice c = dialog.choice();
    QVERIFY(c.measured.empty() && !c.range);
    dialog.measured()->setText("other.spec#3");
    dialog.psi_from()->setValue(177.25);
    c = dialog.choice();
    QCOMPARE(c.measured, std::string("/data/si/other.spec#3"));
    QVERIFY(c.range.has_value());
    QCOMPARE((*c.range)[0], 177.25);
    QCOMPARE((*c.range)[1], 179.0);
    QPushButton* ok = dialog.buttons()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());
    dialog.measured()->clear();
    QVERIFY(!ok->isEnabled());
    dialog.measured()->setText("si222ag2.obs");
    QVERIFY(ok->isEnabled());
    dialog.psi_to()->setValue(177);
    QVERIFY(!ok->isEnabled());  // an empty range
  }

  // Pasted data becomes plain text; data without text is not taken.
  void paste_takes_plain_text_only() {
    PlainTextEdit edit;
    auto* html = new QMimeData;
    html->setHtml("<b>bold</b>");
    QApplication::clipboard()->setMimeData(html);
    edit.paste();
    QVERIFY(edit.toPlainText().isEmpty());
    auto* both = new QMimeData;
    both->setHtml("<b>bold</b> words");
    both->setText("plain words");
    QApplication::clipboard()->setMimeData(both);
    edit.paste();
    QCOMPARE(edit.toPlainText(), QString("plain words"));
    edit.setReadOnly(true);
    edit.paste();
    QCOMPARE(edit.toPlainText(), QString("plain words"));
  }
};

int run_mends_tests(int argc, char** argv) {
  WindowMendsTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "window_mends_test.moc"
