// The input description: 394 padded lines (368 of the original description, 16 on the xraylib word, 10 on the model words), written into a private folder and removed after viewing.
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "fake_window_kit.h"
#include "shell/input_help.h"
#include "shell/input_help_text.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace fs = std::filesystem;

class InputHelpTest : public QObject {
  Q_OBJECT

private slots:
  void help_shows_394_lines_and_leaves_nothing_behind() {
    FakeWindowKit kit;
    FakePrograms programs(kit);
    Shell shell(kit, programs, {});
    kit.messages = {{kMenuSelect, kHelpInput, {}}, {kMenuSelect, kHelpInput, {}}};
    const fs::path cwd = fs::current_path();
    const bool cwd_had_file = fs::exists(cwd / "input_help");
    shell.main();

    QCOMPARE(programs.edits.size(), std::size_t{2});
    for (const EditCall& edit : programs.edits) {
      QCOMPARE(fs::path(edit.path).filename().string(), std::string("input_help"));
      QCOMPARE(edit.lines.size(), std::size_t{394});  // a second call does not append
      QVERIFY(!fs::exists(edit.path));
      QVERIFY(!fs::exists(fs::path(edit.path).parent_path()));
    }
    QVERIFY(programs.edits[0].path != programs.edits[1].path);  // a fresh folder each time
    QCOMPARE(fs::exists(cwd / "input_help"), cwd_had_file);
    const std::vector<std::string>& lines = programs.edits[0].lines;
    QCOMPARE(lines[0], "                          INPUT DESCRIPTION" + std::string(35, ' '));
    QCOMPARE(lines[367], std::string(71, '_') + "       ");
  }

  // Every line is 78 columns, less one per apostrophe; the examples are the decks' own lines.
  void lines_are_padded_to_78_columns_less_apostrophes() {
    QTemporaryDir dir;
    const std::string file = in_help(dir.path().toStdString());
    std::ifstream in(file);
    int count = 0, short_lines = 0;
    for (std::string line; std::getline(in, line); ++count) {
      const auto apostrophes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\''));
      QCOMPARE(line.size(), 78 - apostrophes);
      short_lines += apostrophes > 0;
    }
    QCOMPARE(count, 394);
    QCOMPARE(short_lines, 8);  // 6 of the original description, 2 on the xraylib word
    QCOMPARE(padded_help_line("f''"), "f''" + std::string(73, ' '));
  }

  // The wording says "multiple diffraction", and the psi range allows the YIG example's -66 .. 16.
  void wording_and_psi_range_agree_with_the_examples() {
    std::string all;
    for (const char* line : kInputHelpLines) all += std::string(line) + "\n";
    QVERIFY(all.find("Korvaanregung") == std::string::npos);
    QVERIFY(all.find("all multiple diffraction events are taken into account") != std::string::npos);
    QVERIFY(all.find("X-ray tube (CAD4)       : -180 <= psia,  psie <= 180") != std::string::npos);
    QVERIFY(all.find("0 < psia < psie < 360") == std::string::npos);
    QVERIFY(all.find("-66.   16. 50  0  1. 0.") != std::string::npos);
  }

  void help_folder_is_private_and_removed() {
    std::string path;
    {
      const HelpFolder folder;
      QVERIFY(folder.made());
      path = folder.path();
      const auto perms = fs::status(path).permissions();
      QCOMPARE(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
      std::ofstream(fs::path(path) / "input_help") << "x\n";
    }
    QVERIFY(!fs::exists(path));
  }
};

int run_help_tests(int argc, char** argv) {
  InputHelpTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "input_help_test.moc"
