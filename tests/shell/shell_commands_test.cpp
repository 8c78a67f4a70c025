// The menu commands of the shell, driven through the window-kit test double with real runs.
#include <QTest>
#include <filesystem>

#include "deck_folder.h"
#include "fake_window_kit.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoScanDeck = "examples/si222ag2_noscan.inp";
constexpr const char* kPsiRangeDeck = "tests/golden/decks/stop_psi_range_tube.inp";
constexpr const char* kUnopenablePageDeck = "tests/golden/decks/stop_postscript_unopenable.inp";

const int kAllItems[] = {kStart, kEditInput, kEditOutput, kGhostview, kHelpInput, kExit};

Message menu(int item) { return {kMenuSelect, item}; }

// A folder with an executable `gs`, so that the shell finds the built-in page view.
struct GhostscriptFolder {
  QTemporaryDir dir;
  GhostscriptFolder() {
    QFile gs(dir.filePath("gs"));
    gs.open(QIODevice::WriteOnly);
    gs.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  }
  SearchEnvironment env() const { return {dir.path().toStdString(), {}}; }
};

// The shell on the doubles, with one Start scripted for each (deck, report) pair.
struct Harness {
  FakeWindowKit kit;
  FakePrograms programs{kit};
  Shell shell;
  explicit Harness(const SearchEnvironment& env = {}) : shell(kit, programs, env) {}
  void script_start(const std::string& deck, const std::string& report) {
    kit.messages.push_back(menu(kStart));
    kit.dialogs.push_back({deck, true});
    kit.dialogs.push_back({report, true});
  }
};

}  // namespace

class ShellCommandsTest : public QObject {
  Q_OBJECT

private slots:
  void exit_closes_the_window_and_stops() {
    Harness h;
    h.kit.messages = {menu(kExit), menu(kStart)};
    QCOMPARE(h.shell.main(), 0);
    QVERIFY(h.kit.initialised && h.kit.opened && h.kit.closed);
    QCOMPARE(h.kit.messages.size(), std::size_t{1});  // nothing after Exit is taken
    QCOMPARE(h.kit.runs, 0);
  }

  void close_request_stops_as_exit_does() {
    Harness h;
    h.kit.messages = {{kCloseRequest, 0}, menu(kStart)};
    h.shell.main();
    QVERIFY(h.kit.closed);
    QCOMPARE(h.kit.runs, 0);
  }

  void start_up_shows_the_menu_and_the_search() {
    Harness h;
    h.shell.main();
    const std::vector<std::string> texts{"&Start KORVA-99", "&Ghostview", "&Edit input-file",
                                         "&Help input-file", "&Edit output-file", "&Exit"};
    QCOMPARE(h.kit.menu_texts, texts);
    QCOMPARE(h.kit.statuses.at(0), std::string("searching for a PostScript viewer"));
    QCOMPARE(h.kit.statuses.at(1), std::string("no PostScript viewer found"));
    QVERIFY(!h.kit.menu.at(kGhostview));
  }

  void start_runs_the_deck_and_shows_the_files_written() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), report = decks.file("si.out");
    GhostscriptFolder gs;
    Harness h(gs.env());
    h.script_start(deck, report);
    h.shell.main();

    QCOMPARE(h.kit.dialog_titles, (std::vector<std::string>{"inut file", "Print-output file"}));
    QCOMPARE(h.kit.runs, 1);
    QVERIFY(h.kit.run_on_worker);
    QCOMPARE(h.kit.status_during_run, std::string("korva-99 running"));
    for (int item : kAllItems) QVERIFY(!h.kit.menu_during_run.at(item));
    for (int item : kAllItems) QVERIFY(h.kit.menu.at(item));
    QCOMPARE(h.kit.bells, 1);

    QCOMPARE(h.kit.last_at(2000), "Intput file: " + deck);
    QCOMPARE(h.kit.last_at(4000), std::string("Observed-scan file: undefined"));
    QCOMPARE(h.kit.last_at(5000), std::string("Calculated-scan file: si222ag2.cal"));
    QCOMPARE(h.kit.statuses.back(),
             "korva-99 finished:  graphical output file: si222ag2.ps;  print output file:" + report);
    QVERIFY(h.kit.shown.empty());  // cleared after the page and the report

    QCOMPARE(h.programs.pages.size(), std::size_t{1});
    QCOMPARE(h.programs.pages[0].page, decks.file("si222ag2.ps"));
    QVERIFY(fs::file_size(h.programs.pages[0].page) > 0);
    QCOMPARE(h.programs.edits.size(), std::size_t{1});
    QCOMPARE(h.programs.edits[0].path, report);
    QVERIFY(h.programs.edits[0].lines.size() > 50);
    QVERIFY(fs::exists(decks.file("si222ag2.cal")));
    for (int unit : {15, 16, 7, 11, 12}) QVERIFY(!h.shell.units().is_open(unit));
  }

  void edit_commands_open_the_files_of_the_last_start() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), report = decks.file("si.out");
    Harness h;
    h.kit.messages = {menu(kEditInput), menu(kEditOutput)};  // nothing chosen yet
    h.script_start(deck, report);
    h.kit.messages.push_back(menu(kEditInput));
    h.kit.messages.push_back(menu(kEditOutput));
    h.shell.main();
    QCOMPARE(h.kit.bells, 3);  // two for the Edit commands before any Start, one for the run
    QCOMPARE(h.programs.edits.size(), std::size_t{3});
    QCOMPARE(h.programs.edits[1].path, deck);
    QCOMPARE(h.programs.edits[2].path, report);
    QVERIFY(h.programs.pages.empty());  // no viewer: no page shown
  }

  void cancelled_dialogs_end_start_without_a_run_data() {
    QTest::addColumn<bool>("input_confirmed");
    QTest::newRow("input cancelled") << false;
    QTest::newRow("output cancelled") << true;
  }
  void cancelled_dialogs_end_start_without_a_run() {
    QFETCH(bool, input_confirmed);
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), report = decks.file("si.out");
    Harness h;
    h.kit.messages = {menu(kStart)};
    h.kit.dialogs = {{deck, input_confirmed}, {report, false}};
    h.shell.main();
    QCOMPARE(h.kit.runs, 0);
    QCOMPARE(h.kit.dialog_titles.size(), std::size_t{input_confirmed ? 2u : 1u});
    QCOMPARE(h.kit.last_at(2000), input_confirmed ? "Intput file: " + deck : std::string());
    QVERIFY(!h.shell.units().is_open(15) && !h.shell.units().is_open(16));
    QVERIFY(!fs::exists(report));
    QVERIFY(h.programs.edits.empty());
    for (int item : kAllItems) QCOMPARE(h.kit.menu.at(item), item != kGhostview);
  }

  void psi_range_stop_after_a_complete_run_shows_undefined_names() {
    DeckFolder decks;
    const std::string good = decks.add(kNoScanDeck), stop = decks.add(kPsiRangeDeck);
    Harness h;
    h.script_start(good, decks.file("good.out"));
    h.script_start(stop, decks.file("stop.out"));
    h.shell.main();
    QCOMPARE(h.kit.runs, 2);
    QCOMPARE(h.kit.last_at(4000), std::string("Observed-scan file: undefined"));
    QCOMPARE(h.kit.last_at(5000), std::string("Calculated-scan file: undefined"));
    QCOMPARE(h.kit.statuses.back(),
             "korva-99 finished:  graphical output file: yig.ps;  print output file:" + decks.file("stop.out"));
    QCOMPARE(h.programs.edits.back().path, decks.file("stop.out"));
  }

  void run_with_an_error_shows_three_lines_and_opens_the_report() {
    DeckFolder decks;
    const std::string deck = decks.add(kUnopenablePageDeck), report = decks.file("err.out");
    GhostscriptFolder gs;
    Harness h(gs.env());
    h.script_start(deck, report);
    h.shell.main();
    QCOMPARE(h.programs.edits.size(), std::size_t{1});
    const EditCall& edit = h.programs.edits[0];
    QCOMPARE(edit.path, report);
    QCOMPARE(edit.window.at(4000), std::string("korva99 finished with an error"));
    QCOMPARE(edit.window.at(5000), std::string("for more information -->"));
    QCOMPARE(edit.window.at(6000), "see output file:" + report);
    QVERIFY(!edit.lines.empty());
    QCOMPARE(h.kit.statuses.back(), std::string("korva-99 finished with an error"));
    QVERIFY(h.kit.shown.empty());
    QVERIFY(h.programs.pages.empty());
    for (int item : kAllItems) QVERIFY(h.kit.menu.at(item));
  }

  void ghostview_opens_the_viewer_alone_only_when_there_is_one() {
    GhostscriptFolder gs;
    Harness with(gs.env()), without;
    with.kit.messages = {menu(kGhostview)};
    without.kit.messages = {menu(kGhostview)};
    with.shell.main();
    without.shell.main();
    QCOMPARE(with.programs.pages.size(), std::size_t{1});
    QCOMPARE(with.programs.pages[0].kind, ViewerKind::BuiltIn);
    QVERIFY(with.programs.pages[0].page.empty());
    QVERIFY(without.programs.pages.empty());
  }
};

int run_command_tests(int argc, char** argv) {
  ShellCommandsTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "shell_commands_test.moc"
