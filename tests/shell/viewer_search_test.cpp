// The viewer search: the PATH order, KORVA_VIEWER, Ghostscript for the built-in view, status texts.
#include <QTest>

#include "shell/viewer_search.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

// Makes `names` in a folder: executable files, and a plain file for a name ending in '-'.
void make_programs(const QTemporaryDir& dir, const QStringList& names) {
  // Each name is a copy, so the marker can be cut off: "gv-" makes a file gv that its owner may
  // read but not run.
  for (QString name : names) {
    const bool plain = name.endsWith('-');
    if (plain) name.chop(1);
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.setPermissions(plain ? QFile::ReadOwner : QFile::ReadOwner | QFile::ExeOwner);
  }
}

}  // namespace

// Programs are empty files in temporary folders, and the search gets PATH and KORVA_VIEWER as
// values in a SearchEnvironment, so the test need not change the environment of its own process.
class ViewerSearchTest : public QObject {
  Q_OBJECT

private slots:
  void finds_the_viewer_data() {
    QTest::addColumn<QStringList>("first");   // programs in the first PATH folder
    QTest::addColumn<QStringList>("second");  // and in the second
    QTest::addColumn<QString>("korva_viewer");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing") << QStringList{} << QStringList{} << "" << "no PostScript viewer found";
    // evince lies in the second folder and still beats atril in the first: the rank of the name
    // counts before the place of the folder.
    QTest::newRow("order of the list wins over PATH order")
        << QStringList{"atril"} << QStringList{"evince"} << "" << "evince found";
    QTest::newRow("gv first") << QStringList{"okular", "gv"} << QStringList{} << "" << "gv found";
    QTest::newRow("not executable is skipped") << QStringList{"gv-"} << QStringList{"zathura"} << ""
                                               << "zathura found";
    QTest::newRow("KORVA_VIEWER overrides") << QStringList{"gv", "mypsview"} << QStringList{}
                                            << "mypsview" << "mypsview found";
    // A KORVA_VIEWER that cannot be found does not fall back to the listed viewers: gv is there,
    // yet the result is the built-in view through gs.
    QTest::newRow("KORVA_VIEWER missing, gs") << QStringList{"gv", "gs"} << QStringList{} << "nosuchviewer"
                                              << "no PostScript viewer found: pages shown by the built-in view (gs found)";
    QTest::newRow("only gs") << QStringList{} << QStringList{"gs"} << ""
                             << "no PostScript viewer found: pages shown by the built-in view (gs found)";
  }
  void finds_the_viewer() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, korva_viewer);
    QFETCH(QString, status);
    QTemporaryDir a, b;
    make_programs(a, first);
    make_programs(b, second);
    const SearchEnvironment env{(a.path() + ":" + b.path()).toStdString(), korva_viewer.toStdString()};
    const Viewer viewer = find_viewer(env);
    QCOMPARE(QString::fromStdString(viewer_search_result(viewer)), status);
    // The status gives only the program's name, so the path is checked on its own; with None there
    // is no program to check.
    if (viewer.kind != ViewerKind::None) QVERIFY(QFileInfo(QString::fromStdString(viewer.path)).isExecutable());
  }

  void a_path_with_a_slash_is_taken_as_it_is() {
    QTemporaryDir dir;
    make_programs(dir, {"my viewer"});
    const std::string full = dir.filePath("my viewer").toStdString();
    // PATH is empty here, so the viewer can only come from the full path. The blank in the name
    // shows that the value is not split into a command and arguments.
    const Viewer viewer = find_viewer({"", full});
    QCOMPARE(viewer.kind, ViewerKind::External);
    QCOMPARE(viewer.path, full);
    // Without a slash the same name is looked up in PATH, and an empty PATH finds nothing.
    QVERIFY(find_program("my viewer", "").empty());
  }
};

int run_viewer_tests(int argc, char** argv) {
  ViewerSearchTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "viewer_search_test.moc"
