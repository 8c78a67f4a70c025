// The menu commands of the shell, driven through the window-kit test double with real runs.
#include <QTest>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/model.h"
#include "api/simulation.h"
#include "deck_folder.h"
#include "fake_window_kit.h"
#include "shell/file_checks.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

namespace fs = std::filesystem;

// DeckFolder::add() takes these paths and returns the deck's place in the test's own folder, so
// what a run writes beside its deck lands there too. This first deck names no measured scan, which
// the fit test relies on.
constexpr const char* kNoScanDeck = "examples/si222ag2_noscan.inp";
constexpr const char* kPsiRangeDeck = "tests/golden/decks/stop_psi_range_tube.inp";
constexpr const char* kUnopenablePageDeck = "tests/golden/decks/stop_postscript_unopenable.inp";
constexpr const char* kUnreadableDeck = "tests/golden/decks/err_item3_third_line.inp";

// The items whose enabled state the tests check in loops. kFit, kOpenCif and kOpenDeck are not
// here because they arrive as message types of their own, not as items of a kMenuSelect.
const int kAllItems[] = {kStart, kEditInput, kEditOutput, kGhostview, kHelpInput, kExit};

// The third member is the message's text, which a menu choice leaves empty; kOpenDeck uses it to
// carry a deck path.
Message menu(int item) { return {kMenuSelect, item, {}}; }

// A folder with an executable `gs`, so that the shell finds the built-in page view.
struct GhostscriptFolder {
  // QTemporaryDir deletes the folder with this object, so the tests declare the GhostscriptFolder
  // before the Harness that searches it.
  QTemporaryDir dir;
  GhostscriptFolder() {
    // The open creates the file, and only then can its permissions be changed. It stays empty
    // because the tests look only at whether the shell finds it and at the pages FakePrograms
    // records.
    QFile gs(dir.filePath("gs"));
    gs.open(QIODevice::WriteOnly);
    gs.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  }
  // Only the temporary folder is handed to the search, so a gs installed on the machine running
  // the tests does not decide the result.
  SearchEnvironment env() const { return {dir.path().toStdString(), {}}; }
};

// The shell on the doubles, with one Start scripted for each (deck, report) pair.
struct Harness {
  // Members are built in the order they are declared: programs takes the kit, and the shell takes
  // both, so neither may move below its user.
  FakeWindowKit kit;
  FakePrograms programs{kit};
  Shell shell;
  // With the default, empty environment no viewer is found and kGhostview stays disabled; tests
  // that need it pass GhostscriptFolder::env().
  explicit Harness(const SearchEnvironment& env = {}) : shell(kit, programs, env) {}
  // Appends to both queues, so several calls script several runs in turn. The deck answers the
  // input dialog and the report the output dialog, in the order Start asks; true stands for a
  // confirmed dialog.
  void script_start(const std::string& deck, const std::string& report) {
    kit.messages.push_back(menu(kStart));
    kit.dialogs.push_back({deck, true});
    kit.dialogs.push_back({report, true});
  }
  // Joins the notes one per line, so that a test can search them all at once or print them as its
  // failure message.
  std::string notes() const {
    std::string all;
    for (const auto& note : kit.notes) all += note.text + "\n";
    return all;
  }
};

// Binary mode keeps the bytes as they are for exact comparisons. A file that cannot be opened
// gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The temporary stream is destroyed at the end of the statement,
// which flushes and closes the file, so the shell can read it right after the call.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Sets only the free parameters and the counting time. The measured scan and the range keep their
// defaults, with which the fit uses those of the deck; a test that wants others sets them
// afterwards.
FitChoice fit_choice(std::vector<std::string> free, double counting_time) {
  FitChoice c;
  c.free = std::move(free);
  c.counting_time = counting_time;
  return c;
}

// The reflection is fixed at 2 2 2, which open_cif_writes_the_deck_and_runs_it() looks for in the
// deck written.
CifChoice cif_choice(const std::string& cif, const std::string& radiation) {
  CifChoice c;
  c.cif_path = cif;
  c.hkl = {2, 2, 2};
  c.radiation = radiation;
  return c;
}

}  // namespace

// Each test fills the queues of the doubles with messages and dialog answers, lets the shell work
// through them, and then reads what the doubles recorded. Shell::main() does the start-up and
// takes messages until Exit or until none are left; tests that must open a deck first call
// start_up() and event_loop() themselves. A slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same name without the ending.
class ShellCommandsTest : public QObject {
  Q_OBJECT

private slots:
  void exit_closes_the_window_and_stops() {
    Harness h;
    // The Start behind Exit is there to be left over: the queue must shrink from two messages to
    // one. It needs no dialog answers because it is not reached.
    h.kit.messages = {menu(kExit), menu(kStart)};
    QCOMPARE(h.shell.main(), 0);
    QVERIFY(h.kit.initialised && h.kit.opened && h.kit.closed);
    QCOMPARE(h.kit.messages.size(), std::size_t{1});  // nothing after Exit is taken
    QCOMPARE(h.kit.runs, 0);
  }

  // An editor with unsaved changes whose question is cancelled keeps the program open.
  void exit_with_unsaved_edits_cancelled_keeps_the_window_data() {
    QTest::addColumn<int>("type");
    // Both ways out must ask the editors first, so the same script runs once with the menu item
    // and once with the window's close request.
    QTest::newRow("Exit") << kMenuSelect;
    QTest::newRow("close box") << kCloseRequest;
  }
  void exit_with_unsaved_edits_cancelled_keeps_the_window() {
    QFETCH(int, type);
    Harness h;
    // The first attempt to leave is refused and the second allowed. The help command between them
    // proves that the loop went on, since it can record an edit only if the first attempt did not
    // end it.
    h.programs.close_answers = {false, true};
    h.kit.messages = {{type, kExit, {}}, menu(kHelpInput), {type, kExit, {}}};
    h.shell.main();
    QCOMPARE(h.programs.close_calls, 2);
    QCOMPARE(h.programs.edits.size(), std::size_t{1});  // the command after the first Exit ran
    QVERIFY(h.kit.closed);
  }

  void start_up_shows_the_menu_and_the_search() {
    Harness h;
    h.shell.main();
    // The comparison covers the order of the items as well as their texts, with the ampersands
    // that mark the shortcut letters.
    const std::vector<std::string> texts{"&Start KORVA-99", "&Ghostview", "&Edit input-file",
                                         "&Help input-file", "&Edit output-file", "&Exit"};
    QCOMPARE(h.kit.menu_texts, texts);
    // Positions 0 and 1 fix the order: the search is announced before its outcome. The harness has
    // an empty environment, so the outcome is that nothing was found.
    QCOMPARE(h.kit.statuses.at(0), std::string("searching for a PostScript viewer"));
    QCOMPARE(h.kit.statuses.at(1), std::string("no PostScript viewer found"));
    QVERIFY(!h.kit.menu.at(kGhostview));
  }

  void start_runs_the_deck_and_keeps_the_summary_with_the_scan() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), report = decks.file("si.out");
    // With a viewer found, all six items can be expected back after the run; tests without this
    // folder expect all but kGhostview.
    GhostscriptFolder gs;
    Harness h(gs.env());
    h.script_start(deck, report);
    h.shell.main();

    // Titles are compared letter by letter and in order, so a changed title in the shell must be
    // changed here too.
    QCOMPARE(h.kit.dialog_titles, (std::vector<std::string>{"inut file", "Print-output file"}));
    QCOMPARE(h.kit.dialog_starts.at(1), decks.file("si222ag2_noscan.out"));  // <deck>.out proposed
    QCOMPARE(h.kit.runs, 1);
    // The simulation must not run on the window's thread, which has to stay free for progress and
    // Stop.
    QVERIFY(h.kit.run_on_worker);
    QCOMPARE(h.kit.status_during_run, std::string("korva-99 running"));
    for (int item : kAllItems) QCOMPARE(h.kit.menu_during_run.at(item), item == kExit);  // Exit asks first
    for (int item : kAllItems) QVERIFY(h.kit.menu.at(item));
    QCOMPARE(h.kit.bells, 1);
    QVERIFY(h.kit.notes.empty());

    // The summary stays in the window.
    QCOMPARE(h.kit.shown.at(2000), "Intput file: " + deck);
    QCOMPARE(h.kit.shown.at(4000), std::string("Observed-scan file: undefined"));
    QCOMPARE(h.kit.shown.at(5000), std::string("Calculated-scan file: si222ag2_noscan.cal"));
    // The page is given by its file name alone, the report by the full path chosen in the dialog.
    QCOMPARE(h.kit.statuses.back(),
             "korva-99 finished:  graphical output file: si222ag2_noscan.ps;  print output file:" + report);
    QCOMPARE(h.kit.simulations_shown, 1);
    QVERIFY(!h.kit.last_simulation.psi.empty());
    // The report pane must show exactly the bytes of the report file.
    QCOMPARE(h.kit.last_report, read_file(report));
    QCOMPARE(h.kit.recent, std::vector<std::string>{deck});

    // The page and the calculated scan are those the interface writes for the same deck.
    QCOMPARE(h.shell.page_file(), decks.file("si222ag2_noscan.ps"));
    QVERIFY(fs::file_size(h.shell.page_file()) > 0);
    // A second folder keeps the direct run from overwriting the files of the shell's run, which
    // are still to be compared.
    DeckFolder again;
    const std::string copy = again.add(kNoScanDeck);
    api::SimulateOptions options;
    // The direct run needs both the switch for writing files and a report path to do what Start
    // did through its dialogs.
    options.write_files = true;
    options.report_path = again.file("si.out");
    api::simulate(api::Model::read_file(copy), options);
    // Byte for byte, so any difference between the shell's way of running a deck and the
    // interface's shows up, even in formatting.
    QCOMPARE(read_file(decks.file("si222ag2_noscan.cal")), read_file(again.file("si222ag2_noscan.cal")));
    QVERIFY(h.programs.edits.empty() && h.programs.pages.empty());  // both are in the window now
  }

  void edit_commands_before_a_run_say_why_and_open_the_files_after() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), report = decks.file("si.out");
    Harness h;
    // The same two commands stand before and after the scripted Start: the first pair must give
    // two notes, the second two editors. A total of exactly two notes also shows that the run and
    // the later pair added none.
    h.kit.messages = {menu(kEditInput), menu(kEditOutput)};  // nothing chosen yet
    h.script_start(deck, report);
    h.kit.messages.push_back(menu(kEditInput));
    h.kit.messages.push_back(menu(kEditOutput));
    h.shell.main();
    QCOMPARE(h.kit.notes.size(), std::size_t{2});
    for (const auto& note : h.kit.notes) {
      // Asking too early is answered with information, not with an error.
      QCOMPARE(note.kind, NoteKind::Information);
      QVERIFY(note.text.find("Start KORVA-99 first") != std::string::npos);
    }
    QCOMPARE(h.programs.edits.size(), std::size_t{2});
    QCOMPARE(h.programs.edits[0].path, deck);
    QCOMPARE(h.programs.edits[1].path, report);
  }

  void files_that_are_not_decks_are_refused_before_a_run_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    // The length is given because the literal holds zero bytes that would otherwise end it.
    // Counting from 0, the bytes are 0x89, P, N, G, CR, LF and then 0x1A at offset 6; the message
    // names that one, so the 0x89 before it is not what gets the file refused.
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "binary data (byte 0x1A at offset 6)";
    QTest::newRow("empty") << QByteArray() << "it is empty";
    QTest::newRow("blank lines") << QByteArray("  \n\n \n") << "it is empty";
    // 9000 bytes without a newline, so the first line, which should be the title, does not end.
    QTest::newRow("no line end") << QByteArray(9000, 'x') << "item 1 (the title)";
    // The contents of the last two rows are markers and are not written: "-" leaves the file
    // missing and "fifo" has a named pipe made in its place.
    QTest::newRow("missing") << QByteArray("-") << "No such file or directory";
    QTest::newRow("FIFO") << QByteArray("fifo") << "not a regular file";  // refused without waiting for a writer
  }
  void files_that_are_not_decks_are_refused_before_a_run() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    DeckFolder decks;
    // Every row uses the same .inp name, so the refusal can only come from what is at that path,
    // not from its extension.
    const std::string deck = decks.file("picture.inp");
    if (bytes == "fifo")
      QCOMPARE(::mkfifo(deck.c_str(), 0600), 0);
    else if (bytes != "-")
      write_file(deck, bytes.toStdString());
    Harness h;
    h.script_start(deck, decks.file("x.out"));
    h.shell.main();
    QCOMPARE(h.kit.runs, 0);
    QCOMPARE(h.kit.dialog_titles.size(), std::size_t{1});  // no output dialog either
    QCOMPARE(h.kit.notes.size(), std::size_t{1});
    QCOMPARE(h.kit.notes[0].kind, NoteKind::Error);
    // The note must name both the file and the reason; the whole note is printed if either is
    // missing.
    QVERIFY2(h.kit.notes[0].text.find(deck) != std::string::npos, h.kit.notes[0].text.c_str());
    QVERIFY2(h.kit.notes[0].text.find(why.toStdString()) != std::string::npos, h.kit.notes[0].text.c_str());
    // The refusal comes before anything is written, so not even an empty report may appear.
    QVERIFY(!fs::exists(decks.file("x.out")));
  }

  // The reason comes from the system: "/proc" takes no new files, a missing folder none at all.
  void unwritable_output_and_page_folder_are_refused_with_the_reason() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), page_deck = decks.add(kUnopenablePageDeck);
    Harness h;
    // The first Start fails on its report path and the second on the page its deck names, which is
    // looked for under the deck's own folder. Each gives one note, in this order.
    h.script_start(deck, "/proc/korva.out");
    h.script_start(page_deck, decks.file("p.out"));
    h.shell.main();
    QCOMPARE(h.kit.runs, 0);
    QCOMPARE(h.kit.notes.size(), std::size_t{2});
    const std::string& output = h.kit.notes[0].text;
    // rfind() with position 0 tests for a prefix: it looks nowhere but at the start of the text.
    QVERIFY2(output.rfind("cannot open file: /proc/korva.out\n", 0) == 0, output.c_str());
    // Some text must follow the first line. The test does not fix its wording, since the system
    // supplies the reason.
    QVERIFY2(output.size() > std::string("cannot open file: /proc/korva.out\n").size(), output.c_str());
    const std::string& page = h.kit.notes[1].text;
    QVERIFY2(page.find("cannot write the page " + decks.file("no_such_folder/page.ps")) == 0, page.c_str());
    QVERIFY2(page.find("No such file or directory") != std::string::npos, page.c_str());
    // Here the report path itself was writable, yet the page was refused first, so no report may
    // be left behind.
    QVERIFY(!fs::exists(decks.file("p.out")));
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
    // The output dialog is cancelled in both rows, but it is reached only when the input dialog
    // was confirmed. Hence two titles in one row and one in the other.
    h.kit.dialogs = {{deck, input_confirmed}, {report, false}};
    h.shell.main();
    QCOMPARE(h.kit.runs, 0);
    QCOMPARE(h.kit.dialog_titles.size(), std::size_t{input_confirmed ? 2u : 1u});
    // A confirmed input stays displayed even though the run was given up. With the input cancelled
    // nothing was shown there, for which last_at() gives an empty string.
    QCOMPARE(h.kit.last_at(2000), input_confirmed ? "Intput file: " + deck : std::string());
    QVERIFY(!fs::exists(report));
    QVERIFY(h.kit.notes.empty());
    // After a cancelled Start the menu must be usable again; kGhostview stays off because this
    // harness has no viewer.
    for (int item : kAllItems) QCOMPARE(h.kit.menu.at(item), item != kGhostview);
  }

  // A psi range the diffractometer cannot turn through ends the run with an error, after a
  // complete run as well.
  void psi_range_stop_after_a_complete_run_is_an_error() {
    DeckFolder decks;
    const std::string good = decks.add(kNoScanDeck), stop = decks.add(kPsiRangeDeck);
    Harness h;
    // The good run comes first so that its scan-file lines fill places 4000 and 5000. The failed
    // run must replace them, which last_at() checks by reading the latest text there.
    h.script_start(good, decks.file("good.out"));
    h.script_start(stop, decks.file("stop.out"));
    h.shell.main();
    QCOMPARE(h.kit.runs, 2);
    QCOMPARE(h.kit.last_at(4000), std::string(kErrorLine));
    QCOMPARE(h.kit.last_at(5000), std::string(kMoreInformation));
  }

  // The reason is in a dialog; the three lines stay and the report is in the report pane.
  void run_with_an_error_says_why_in_a_dialog() {
    DeckFolder decks;
    const std::string deck = decks.add(kUnreadableDeck), report = decks.file("err.out");
    Harness h;
    h.script_start(deck, report);
    h.shell.main();
    // The deck passes the checks made before a run, so the run does start and the error comes out
    // of it; a refused deck would leave this at 0.
    QCOMPARE(h.kit.runs, 1);
    QCOMPARE(h.kit.shown.at(4000), std::string("korva99 finished with an error"));
    QCOMPARE(h.kit.shown.at(5000), std::string("for more information -->"));
    QCOMPARE(h.kit.shown.at(6000), "see output file:" + report);
    QCOMPARE(h.kit.statuses.back(), std::string("korva-99 finished with an error"));
    QCOMPARE(h.kit.notes.size(), std::size_t{1});
    QCOMPARE(h.kit.notes[0].kind, NoteKind::Error);
    QVERIFY2(h.kit.notes[0].text.find(report) != std::string::npos, h.kit.notes[0].text.c_str());
    // The report written up to the error is shown in full, just as after a good run.
    QCOMPARE(h.kit.last_report, read_file(report));
    for (int item : kAllItems) QCOMPARE(h.kit.menu.at(item), item != kGhostview);
  }

  // Stop ends the run through the interface: the report says so, no page and no .cal are left.
  void stop_ends_the_run_cleanly() {
    DeckFolder decks;
    const std::string deck = decks.add("examples/yig.inp");
    decks.add("examples/yig.dat");
    Harness h;
    h.kit.stop_on_progress = true;
    h.script_start(deck, decks.file("yig.out"));
    h.shell.main();
    QCOMPARE(h.kit.runs, 1);
    // The kit presses Stop from a progress report, so without any progress the run would finish
    // normally and the checks below would test nothing.
    QVERIFY(h.kit.progress_seen > 0);
    QCOMPARE(h.kit.last_simulation.status, api::Status::Stopped);
    QVERIFY(!fs::exists(decks.file("yig.ps")));
    QVERIFY(!fs::exists(decks.file("yig.cal")));
    QVERIFY(read_file(decks.file("yig.out")).find("stopped") != std::string::npos);
    QVERIFY(h.kit.shown.at(4000).find("stopped") != std::string::npos);
    // With no page kept, a later viewer command cannot open a page of the stopped run.
    QVERIFY(h.shell.page_file().empty());
  }

  void ghostview_opens_the_last_page_or_the_viewer_alone() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck);
    GhostscriptFolder gs;
    Harness with(gs.env()), without;
    // Ghostview before and after a run: the first call must open the viewer with an empty page
    // path, the second with the page just written. The other harness has no viewer, so its command
    // must open nothing.
    with.kit.messages = {menu(kGhostview)};
    with.script_start(deck, decks.file("si.out"));
    with.kit.messages.push_back(menu(kGhostview));
    without.kit.messages = {menu(kGhostview)};
    with.shell.main();
    without.shell.main();
    QCOMPARE(with.programs.pages.size(), std::size_t{2});
    QCOMPARE(with.programs.pages[0].kind, ViewerKind::BuiltIn);
    QVERIFY(with.programs.pages[0].page.empty());
    QCOMPARE(with.programs.pages[1].page, decks.file("si222ag2_noscan.ps"));
    QVERIFY(without.programs.pages.empty());
  }

  void binary_output_is_not_edited() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck), report = decks.file("si.out");
    Harness h;
    h.script_start(deck, report);
    h.shell.main();
    // The report is replaced after the run, when the shell already knows its path. The file must
    // therefore be checked at the moment of editing, not only when it was chosen. The length 8
    // takes in the whole literal, 0x1A included.
    write_file(report, std::string("\x89PNG\r\n\x1a\n", 8));
    QVERIFY(h.shell.command(kEditOutput));
    QVERIFY(h.programs.edits.empty());
    QCOMPARE(h.kit.notes.back().kind, NoteKind::Error);
    QVERIFY(h.kit.notes.back().text.find("binary") != std::string::npos);
  }

  // The azimuth-reference field sets the reference of the run; a text that is not H K L, or a
  // reference parallel to h, is refused with a note and nothing runs.
  void reference_field_sets_the_azimuth_of_the_run() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck);
    Harness h;
    h.kit.reference = "1, -1, 0";
    h.shell.start_up();
    h.shell.run_deck(deck, decks.file("a.out"));
    QCOMPARE(h.kit.runs, 1);
    // The commas typed in the field are accepted as separators; the report prints the three
    // indices with blanks.
    QVERIFY(h.kit.last_report.find("   reference n : 1 -1 0") != std::string::npos);
    QVERIFY(h.kit.last_simulation.reference.has_value());
    // Two numbers are too few and four too many; the last text has three but is parallel to the
    // deck's h.
    for (const char* text : {"1 0", "1 0 0 2", "2 2 2"}) {
      // A new harness for each text, so that the run count and the notes belong to that text
      // alone.
      Harness bad;
      bad.kit.reference = text;
      bad.shell.start_up();
      bad.shell.run_deck(deck, decks.file("b.out"));
      QCOMPARE(bad.kit.runs, 0);
      QVERIFY2(bad.notes().find("azimuth reference") != std::string::npos, bad.notes().c_str());
    }
  }

  // The model choice and the thickness field run the deck in the dynamical model: its report,
  // CSV and page written, the primary's reflectivity shown; a thickness that is not a number
  // is refused with a note and nothing runs.
  void model_choice_runs_the_dynamical_model() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck);
    Harness h;
    h.kit.model = "dynamical";
    h.kit.thickness = "20";
    h.shell.start_up();
    h.shell.run_deck(deck, decks.file("d.out"));
    QCOMPARE(h.kit.runs, 1);
    QVERIFY2(h.kit.last_report.find("Model: dynamical") != std::string::npos, h.kit.last_report.c_str());
    QVERIFY(h.kit.last_report.find("Plate thickness 20 micrometres") != std::string::npos);
    QVERIFY(fs::exists(decks.file("d.out")));
    // The model's name is added to the deck's, so these results do not overwrite the .cal and .ps
    // of an ordinary run.
    QVERIFY(fs::exists(decks.file("si222ag2_noscan_dynamical.csv")));
    QVERIFY(fs::exists(decks.file("si222ag2_noscan_dynamical.ps")));
    // One calculated value for each psi. The next check is needed as well, since two empty lists
    // would also be equal in size.
    QCOMPARE(h.kit.last_simulation.calculated.size(), h.kit.last_simulation.psi.size());
    QVERIFY(!h.kit.last_simulation.psi.empty());
    Harness bad;
    bad.kit.model = "dynamical";
    bad.kit.thickness = "thick";
    bad.shell.start_up();
    bad.shell.run_deck(deck, decks.file("e.out"));
    QCOMPARE(bad.kit.runs, 0);
    QVERIFY2(bad.notes().find("thickness 'thick'") != std::string::npos, bad.notes().c_str());
  }

  // A deck from the recent list skips the input dialog; --run skips both dialogs.
  void decks_given_outside_the_dialog() {
    DeckFolder decks;
    const std::string deck = decks.add(kNoScanDeck);
    Harness recent;
    recent.kit.messages = {{kOpenDeck, 0, deck}};
    // Only one answer is scripted, and it goes to the output dialog; the deck's path came with the
    // message.
    recent.kit.dialogs = {{decks.file("r.out"), true}};
    recent.shell.main();
    QCOMPARE(recent.kit.dialog_titles, std::vector<std::string>{"Print-output file"});
    QCOMPARE(recent.kit.runs, 1);
    QVERIFY(fs::exists(decks.file("r.out")));

    Harness command_line;
    command_line.shell.start_up();
    QVERIFY(command_line.shell.open_deck(deck));
    QCOMPARE(command_line.shell.input_name(), deck);
    QCOMPARE(command_line.kit.shown.at(2000), "Intput file: " + deck);
    // proposed_output() puts the report beside the deck under its name, here si222ag2_noscan.out,
    // and no dialog confirms it.
    command_line.shell.run_deck(deck, proposed_output(deck));
    QVERIFY(command_line.kit.dialog_titles.empty());
    QCOMPARE(command_line.kit.runs, 1);
    QVERIFY(fs::file_size(decks.file("si222ag2_noscan.out")) > 0);
    QVERIFY(!command_line.shell.open_deck(decks.file("missing.inp")));
  }

  // Fit from the tool bar: the last deck's scan fitted on the worker thread and shown with the
  // events of its run; a fitted deck is offered only when deck items (beam values) were
  // fitted, and then saved where the user says.
  void fit_shows_the_fitted_scan_and_offers_a_deck_only_for_deck_items_data() {
    QTest::addColumn<QStringList>("free");
    QTest::addColumn<bool>("offered");
    QTest::newRow("scan values only") << QStringList{"psi0", "scale", "background"} << false;
    QTest::newRow("with a divergence") << QStringList{"psi0", "scale", "background", "diverp"} << true;
  }
  void fit_shows_the_fitted_scan_and_offers_a_deck_only_for_deck_items() {
    QFETCH(QStringList, free);
    QFETCH(bool, offered);
    DeckFolder decks;
    const std::string deck = decks.add("examples/si222ag2_obs.inp");
    // The deck names si222ag2.obs, so the example made for fitting is copied in under that name.
    // QFile::copy() does not overwrite, so no file of that name may be there yet.
    QFile::copy(QString(KORVA_SOURCE_DIR) + "/examples/si222ag2_fit.obs", QString::fromStdString(decks.file("si222ag2.obs")));
    Harness h;
    h.shell.start_up();
    h.script_start(deck, decks.file("si.out"));
    std::vector<std::string> names;
    for (const QString& name : free) names.push_back(name.toStdString());
    h.kit.fit_choice = fit_choice(names, 10);
    // A yes to the offer of a fitted deck and the save dialog's answer below are scripted for both
    // rows; in the row without deck items they must stay unused.
    h.kit.answers = {true};
    h.kit.dialogs.push_back({decks.file("fitted.inp"), true});
    h.kit.messages.push_back({kFit, 0, {}});
    h.shell.event_loop();
    QCOMPARE(h.kit.fit_decks, std::vector<std::string>{deck});
    QCOMPARE(h.kit.fit_requests.at(0).measured, std::string("si222ag2.obs"));
    QCOMPARE(h.kit.fit_requests.at(0).psi_range, (std::array<double, 2>{176, 179}));
    QVERIFY2(h.kit.fits_shown == 1, (h.notes() + h.kit.statuses.back()).c_str());
    QCOMPARE(h.kit.results_cleared, 2);  // before the run and before the fit
    QCOMPARE(h.kit.simulations_when_cleared, 1);
    QVERIFY(h.kit.run_on_worker);
    QVERIFY2(h.kit.last_fit.ok(), h.kit.last_fit.message.c_str());
    QVERIFY(!h.kit.last_fit_events.empty());  // the run's events stay in the diagram
    const api::FitParameter* psi0 = h.kit.last_fit.parameter("psi0");
    // The allowance is three uncertainties plus a fixed 0.002. With an uncertainty of 0.001 it is
    // 0.005, so values between 0.0073 and 0.0173 pass.
    QVERIFY(std::abs(psi0->value - 0.0123) < 3 * psi0->uncertainty + 0.002);
    QCOMPARE(h.kit.last_report.rfind("Fit of the calculated to the measured scan: ok", 0), std::size_t{0});
    QVERIFY(!h.kit.menu_during_run.at(kStart));
    QVERIFY(h.kit.menu_during_run.at(kExit));  // Exit asks during a run (the kit does)
    // kGhostview may be on or off here; every other item must be on again.
    for (int item : kAllItems) QVERIFY(h.kit.menu.at(item) || item == kGhostview);
    QCOMPARE(h.kit.questions.size(), offered ? std::size_t{1} : std::size_t{0});
    QCOMPARE(fs::exists(decks.file("fitted.inp")), offered);
    if (offered) {
      // The proposal is the deck's name with _fitted added, while the user's answer, fitted.inp,
      // is where the file goes.
      QCOMPARE(h.kit.dialog_starts.back(), decks.file("si222ag2_obs_fitted.inp"));
      // The new deck's title starts with the fitted names in the order they were chosen.
      QCOMPARE(read_file(decks.file("fitted.inp")).rfind("fitted: psi0 scale background diverp", 0), std::size_t{0});
    }
    QVERIFY2(h.kit.notes.empty(), h.notes().c_str());
  }

  // The fit dialog's measured scan and psi range reach the fit.
  void fit_takes_the_measured_scan_and_the_range_chosen() {
    DeckFolder decks;
    const std::string deck = decks.add("examples/si222ag2_obs.inp");
    QFile::copy(QString(KORVA_SOURCE_DIR) + "/examples/si222ag2_fit.obs", QString::fromStdString(decks.file("other.obs")));
    Harness h;
    h.shell.start_up();
    QVERIFY(h.shell.open_deck(deck));
    h.kit.fit_choice = fit_choice({"psi0", "scale", "background"}, 10);
    h.kit.fit_choice->measured = decks.file("other.obs");  // the deck's own si222ag2.obs is not there
    // Narrower than the deck's own 176 to 179, so a fit that ignored the choice would return
    // points outside it.
    h.kit.fit_choice->range = std::array<double, 2>{177, 178};
    h.kit.messages = {{kFit, 0, {}}};
    h.shell.event_loop();
    QVERIFY2(h.kit.last_fit.ok(), h.kit.last_fit.message.c_str());
    QCOMPARE(h.kit.last_fit.measured_file, decks.file("other.obs"));
    // The first and last fitted points must lie within the range; 1e-9 allows for rounding at its
    // ends.
    QVERIFY(h.kit.last_fit.psi.front() >= 177 - 1e-9 && h.kit.last_fit.psi.back() <= 178 + 1e-9);
    QVERIFY(h.kit.last_fit_events.empty());  // the deck was not run
  }

  void fit_without_a_deck_or_a_measured_scan_says_why_and_a_stop_ends_it() {
    DeckFolder decks;
    Harness none;  // before any deck
    none.kit.messages = {{kFit, 0, {}}};
    none.shell.main();
    QCOMPARE(none.kit.notes.size(), std::size_t{1});
    QVERIFY(none.kit.notes[0].text.find("no deck to fit") != std::string::npos);
    QVERIFY(none.kit.fit_decks.empty());

    Harness noscan;
    noscan.shell.start_up();
    QVERIFY(noscan.shell.open_deck(decks.add(kNoScanDeck)));
    noscan.kit.messages = {{kFit, 0, {}}};
    noscan.shell.event_loop();
    QCOMPARE(noscan.kit.notes.size(), std::size_t{1});
    QVERIFY(noscan.kit.notes[0].text.find("names no measured scan") != std::string::npos);
    QVERIFY(noscan.kit.fit_decks.empty());

    const std::string deck = decks.add("examples/si222ag2_obs.inp");
    QFile::copy(QString(KORVA_SOURCE_DIR) + "/examples/si222ag2_fit.obs", QString::fromStdString(decks.file("si222ag2.obs")));
    // No fit_choice is set in this harness, which the kit treats as a cancelled dialog. The deck
    // and its scan are in place, so nothing else can be what prevents the run.
    Harness cancelled;  // the dialog cancelled: nothing runs
    cancelled.shell.start_up();
    QVERIFY(cancelled.shell.open_deck(deck));
    cancelled.kit.messages = {{kFit, 0, {}}};
    cancelled.shell.event_loop();
    QCOMPARE(cancelled.kit.runs, 0);

    Harness stopped;  // Stop pressed as soon as the first run reports progress
    stopped.shell.start_up();
    QVERIFY(stopped.shell.open_deck(deck));
    stopped.kit.fit_choice = fit_choice({"psi0", "scale", "background"}, 10);
    stopped.kit.stop_on_progress = true;
    stopped.kit.messages = {{kFit, 0, {}}};
    stopped.shell.event_loop();
    QCOMPARE(stopped.kit.runs, 1);
    QCOMPARE(stopped.kit.fits_shown, 0);
    // Stopping is the user's own wish: it brings neither a note nor an offer of a deck, only the
    // line in the status bar.
    QVERIFY(stopped.kit.notes.empty());
    QVERIFY(stopped.kit.questions.empty());
    QCOMPARE(stopped.kit.statuses.back(), std::string("korva-99 fit: stopped"));
  }

  void open_cif_writes_the_deck_and_runs_it() {
#if !KORVA_HAVE_CIF
    // QSKIP returns from the slot, but the code after it is still compiled, so it must build
    // without the converter too.
    QSKIP("this build has no CIF converter");
#endif
    DeckFolder decks;
    const std::string cif = decks.add("examples/cif/si.cif");
    Harness h;
    h.kit.cif_choice = cif_choice(cif, "Cu");
    h.kit.messages = {{kOpenCif, 0, {}}};
    // Cancelling here separates the two steps: the deck must already be written beside the CIF
    // file and be the current input, although no run follows.
    h.kit.dialogs = {{decks.file("si.out"), false}};  // the output dialog cancelled: no run
    h.shell.main();
    QCOMPARE(h.shell.input_name(), decks.file("si.inp"));
    // One or two blanks between the indices are both accepted, so the test does not depend on the
    // column spacing of the deck.
    QVERIFY(read_file(decks.file("si.inp")).find("2 2 2") != std::string::npos ||
            read_file(decks.file("si.inp")).find("2  2  2") != std::string::npos);
    QCOMPARE(h.kit.dialog_starts.back(), decks.file("si.out"));

    Harness bad;
    bad.kit.cif_choice = cif_choice(cif, "Xx");
    bad.kit.messages = {{kOpenCif, 0, {}}};
    bad.shell.main();
    QCOMPARE(bad.kit.notes.size(), std::size_t{1});
    // The note quotes the radiation that was not recognised, so the user can see which entry to
    // correct.
    QVERIFY(bad.kit.notes[0].text.find("\"Xx\"") != std::string::npos);
  }

  // The dialog's scan items and dispersion choice are the deck's, and the deck runs.
  void open_cif_writes_the_scan_items_and_the_dispersion_chosen() {
#if !KORVA_HAVE_CIF
    QSKIP("this build has no CIF converter");
#endif
    DeckFolder decks;
    const std::string cif = decks.add("examples/cif/si.cif");
    Harness h;
    CifChoice choice = cif_choice(cif, "Cu");
    choice.psi_from = -10;
    choice.psi_to = 10;
    choice.steps_per_degree = 20;
    choice.threshold = 2;
    choice.dispersion = CifChoice::Dispersion::Xraylib;
    h.kit.cif_choice = choice;
    h.kit.messages = {{kOpenCif, 0, {}}};
    h.kit.dialogs = {{decks.file("si.out"), true}};
    h.shell.main();
    std::istringstream deck(read_file(decks.file("si.inp")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(deck, line);) lines.push_back(line);
    // Makes sure that the indices 3 and 5 used below exist; they count from 0 and so mean the
    // fourth and sixth lines.
    QVERIFY(lines.size() > 6);
    QCOMPARE(lines[3], std::string("Cu xraylib"));
    // The range, steps and threshold are written with a decimal point: -10 becomes "-10." and 20
    // becomes "20.". The 0 between steps and threshold is not one of the values set above.
    QCOMPARE(lines[5].rfind("-10.  10.  20.  0  2.", 0), std::size_t{0});
    QCOMPARE(h.kit.runs, 1);
    QVERIFY2(h.kit.last_report.find("from xraylib") != std::string::npos, h.notes().c_str());
    // The run starts at the psi_from of the dialog, which shows that the deck written was also the
    // one read.
    QCOMPARE(h.kit.last_simulation.psi.front(), -10.0);
  }
};

// Returns what QTest::qExec() gives, the number of failed tests, so 0 means that all passed.
int run_command_tests(int argc, char** argv) {
  ShellCommandsTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "shell_commands_test.moc"
