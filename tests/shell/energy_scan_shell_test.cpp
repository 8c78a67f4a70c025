// The Energy scan command: the dialog's psi and energies scanned through the library interface
// on a worker thread, the page written beside the deck and shown in the viewer; the tool bar
// action and the dialog on the Qt window kit (offscreen).
#include <QAction>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "api/energy_scan.h"
#include "api/model.h"
#include "deck_folder.h"
#include "fake_window_kit.h"
#include "shell/energy_scan_dialog.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDeck = "examples/si222_map.inp";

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

struct Harness {
  GhostscriptFolder gs;
  FakeWindowKit kit;
  FakePrograms programs{kit};
  Shell shell{kit, programs, gs.env()};
  std::string notes() const {
    std::string all;
    for (const auto& note : kit.notes) all += note.text + "\n";
    return all;
  }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

EnergyScanChoice choice() { return {12.0, 7.956, 8.012, 0.014}; }

// The page the library writes for the deck with that reference, at the choice's psi and energies.
std::string library_page(const std::string& deck, const std::string& page, std::optional<std::array<double, 3>> n) {
  api::Model model = api::Model::read_file(deck);
  if (n) model = model.with_azimuth(n, std::nullopt, std::nullopt);
  api::EnergyScanOptions o;
  const EnergyScanChoice c = choice();
  o.psi = static_cast<float>(c.psi);
  o.kev_from = c.kev_from;
  o.kev_to = c.kev_to;
  o.kev_step = c.kev_step;
  o.page_path = page;
  o.convert_page = false;
  const api::EnergyScan s = api::energy_scan(model, o);
  return s.ok ? read_file(page) : s.error;
}

}  // namespace

class EnergyScanShellTest : public QObject {
  Q_OBJECT

private slots:
  // The scan of the last Start's deck on the worker thread: the dialog is offered the deck's
  // energy and psi range, the page is the one the library writes for the same request (with the
  // window's azimuth reference), written beside the deck and shown in the viewer.
  void scans_the_last_deck_and_shows_its_page_data() {
    QTest::addColumn<QString>("reference");
    QTest::newRow("the deck's azimuth") << QString();
    QTest::newRow("the window's reference") << QString("1 1 -2");
  }
  void scans_the_last_deck_and_shows_its_page() {
    QFETCH(QString, reference);
    DeckFolder decks;
    const std::string deck = decks.add(kDeck);
    Harness h;
    h.shell.start_up();
    h.kit.reference = reference.toStdString();
    h.kit.dialogs = {{deck, true}, {decks.file("si.out"), true}};
    h.kit.messages = {{kMenuSelect, kStart, {}}, {kEnergyScan, 0, {}}};
    h.kit.energy_scan_choice = choice();
    h.shell.event_loop();
    QCOMPARE(h.kit.energy_scan_requests.size(), std::size_t{1});
    const EnergyScanRequest& rq = h.kit.energy_scan_requests[0];
    QCOMPARE(rq.deck, deck);
    QVERIFY(std::abs(rq.kev - api::angstrom_to_kev(1.5)) < 1e-6);
    QCOMPARE(rq.psi_range, (std::array<double, 2>{-180, 180}));
    QCOMPARE(h.kit.runs, 2);  // the Start and the scan, each on the worker
    QVERIFY(h.kit.run_on_worker);
    const std::string page = decks.file("si222_map_escan.ps");
    QVERIFY2(fs::exists(page), (h.notes() + h.kit.statuses.back()).c_str());
    QVERIFY2(h.kit.statuses.back().rfind("korva-99 energy scan: 2 2 2 at psi 12.000, 5 energies", 0) == 0,
             h.kit.statuses.back().c_str());
    QCOMPARE(h.programs.pages.back().page, page);
    std::optional<std::array<double, 3>> n;
    if (!reference.isEmpty()) n = std::array<double, 3>{1, 1, -2};
    QCOMPARE(read_file(page), library_page(deck, decks.file("library.ps"), n));
    if (n) QVERIFY(read_file(page) != library_page(deck, decks.file("plain.ps"), std::nullopt));
    for (int item : {kStart, kEditInput, kEditOutput, kGhostview, kHelpInput, kExit}) QVERIFY(h.kit.menu.at(item));
    QVERIFY(!h.kit.menu_during_run.at(kStart));
    QVERIFY2(h.kit.notes.empty(), h.notes().c_str());
  }

  // Before a deck, a note says why; a cancelled dialog and a kept page leave everything as it
  // was; a wrong reference field or energies the map refuses are errors that name the value.
  void refuses_and_keeps_what_is_there() {
    {
      Harness h;
      h.shell.start_up();
      h.kit.messages = {{kEnergyScan, 0, {}}};
      h.shell.event_loop();
      QCOMPARE(h.kit.notes.size(), std::size_t{1});
      QCOMPARE(h.kit.notes[0].kind, NoteKind::Information);
      QVERIFY(h.kit.energy_scan_requests.empty());
    }
    DeckFolder decks;
    const std::string deck = decks.add(kDeck);
    const std::string page = decks.file("si222_map_escan.ps");
    {
      Harness h;  // cancelled
      h.shell.start_up();
      h.kit.dialogs = {{deck, true}, {decks.file("si.out"), true}};
      h.kit.messages = {{kMenuSelect, kStart, {}}, {kEnergyScan, 0, {}}};
      h.shell.event_loop();
      QCOMPARE(h.kit.energy_scan_requests.size(), std::size_t{1});
      QCOMPARE(h.kit.runs, 1);
      QVERIFY(!fs::exists(page));
    }
    std::ofstream(page) << "mine\n";
    {
      Harness h;  // the page exists and is kept
      h.shell.start_up();
      h.kit.dialogs = {{deck, true}, {decks.file("si.out"), true}};
      h.kit.messages = {{kMenuSelect, kStart, {}}, {kEnergyScan, 0, {}}};
      h.kit.energy_scan_choice = choice();
      h.kit.answers = {false};
      h.shell.event_loop();
      QCOMPARE(h.kit.questions.size(), std::size_t{1});
      QCOMPARE(h.kit.runs, 1);
      QCOMPARE(read_file(page), std::string("mine\n"));
    }
    struct Wrong {
      const char* reference;
      EnergyScanChoice choice;
      const char* named;
    };
    for (const Wrong& w : {Wrong{"1 1", choice(), "'1 1'"}, Wrong{"2 2 2", choice(), "2 2 2"},
                           Wrong{"", {12.0, 8.0, 7.9, 0.01}, "energy"}}) {
      Harness h;
      h.shell.start_up();
      h.kit.dialogs = {{deck, true}, {decks.file("si.out"), true}};
      h.kit.messages = {{kMenuSelect, kStart, {}}, {kEnergyScan, 0, {}}};
      h.kit.energy_scan_choice = w.choice;
      h.kit.answers = {true};
      h.kit.reference = w.reference;
      h.shell.event_loop();
      QVERIFY2(!h.kit.notes.empty(), w.reference);
      QCOMPARE(h.kit.notes.back().kind, NoteKind::Error);
      QVERIFY2(h.kit.notes.back().text.find(w.named) != std::string::npos, h.kit.notes.back().text.c_str());
      QCOMPARE(read_file(page), std::string("mine\n"));
      for (int item : {kStart, kEditInput, kEditOutput, kHelpInput, kExit}) QVERIFY(h.kit.menu.at(item));
    }
  }

  // The tool bar's Energy scan sends its message and is off during a run; the dialog starts
  // around the deck's energy at the middle of its psi range and takes only energies the map does.
  void tool_bar_action_and_dialog() {
    QtWindowKit kit;
    kit.initialise();
    kit.open_window("korva-99", {{kStart, kStartText, ""}, {kExit, kExitText, ""}});
    KitWindow& window = *kit.window();
    QVERIFY(window.energy_scan_action() != nullptr);
    QTimer::singleShot(0, [&] { window.energy_scan_action()->trigger(); });
    QCOMPARE(kit.next_message().type, kEnergyScan);
    window.show_progress(true);
    QVERIFY(!window.energy_scan_action()->isEnabled());
    window.show_progress(false);
    QVERIFY(window.energy_scan_action()->isEnabled());

    EnergyScanDialog dialog({"examples/si222_map.inp", 8.2656, {-10, 30}});
    EnergyScanChoice c = dialog.choice();
    QCOMPARE(c.psi, 10.0);
    QVERIFY(std::abs(c.kev_from - 8.2156) < 1e-9 && std::abs(c.kev_to - 8.3156) < 1e-9);
    QCOMPARE(c.kev_step, 0.001);
    QCOMPARE(dialog.count()->text(), QString("101 energies"));
    QPushButton* ok = dialog.buttons()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());
    dialog.kev_to()->setValue(8.0);  // below the first
    QVERIFY(!ok->isEnabled());
    QVERIFY(dialog.count()->text().contains("energy"));
    dialog.kev_to()->setValue(900);
    dialog.kev_step()->setValue(0.001);  // far more energies than a map takes
    QVERIFY(!ok->isEnabled());
    QVERIFY(dialog.count()->text().contains("100000"));
    dialog.kev_step()->setValue(1);
    QVERIFY(ok->isEnabled());
    c = dialog.choice();
    QCOMPARE(c.kev_to, 900.0);
    QCOMPARE(c.kev_step, 1.0);
  }
};

int run_energy_scan_tests(int argc, char** argv) {
  EnergyScanShellTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "energy_scan_shell_test.moc"
