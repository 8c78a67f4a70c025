// The built-in editor (save, and no changes lost on close) and the built-in page view.
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "deck_folder.h"
#include "run/korva.h"
#include "shell/page_view.h"
#include "shell/text_editor.h"
#include "shell_test_groups.h"

namespace korva::shell::testing {

namespace {

// Reads the bytes as they are on disk, with no line-end translation. A file that can't be opened
// comes back as an empty string, so comparing with non-empty text also proves that the file
// exists.
QString read_all(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return QString::fromLocal8Bit(file.readAll());
}

// Replaces any earlier content. The file is flushed and closed when it goes out of scope, so an
// editor opened right after the call sees the whole text.
void write_all(const QString& path, const QByteArray& text) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text);
}

}  // namespace

// QTest runs the private slots one by one; a slot whose name ends in _data only fills the rows for
// the slot it is named after. The editor tests each work in a temporary folder of their own, so
// none depends on what another saved.
class TextEditorTest : public QObject {
  Q_OBJECT

private slots:
  void shows_and_saves_the_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath("deck.inp");
    write_all(path, "title\nyig.ps\n");
    TextEditor editor(path);
    QCOMPARE(editor.text()->toPlainText(), QString("title\nyig.ps\n"));
    QVERIFY(!editor.modified());
    editor.text()->appendPlainText("more");
    QVERIFY(editor.modified());
    QVERIFY(editor.save());
    // The text ended in a newline, so its last paragraph was empty. appendPlainText starts another
    // paragraph after it, which gives the blank line before "more".
    QCOMPARE(read_all(path), QString("title\nyig.ps\n\nmore"));
    QVERIFY(!editor.modified());
  }

  void a_missing_file_opens_empty_and_is_made_on_save() {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.out");
    TextEditor editor(path);
    QVERIFY(editor.text()->toPlainText().isEmpty());
    // Opening alone must not create the file; only save() does.
    QVERIFY(!QFile::exists(path));
    editor.text()->setPlainText("x");
    QVERIFY(editor.save());
    QCOMPARE(read_all(path), QString("x"));
  }

  // The answer travels as an int, a type QTest can carry in a column as it is, and is cast back to
  // UnsavedAnswer in the test.
  void closing_with_changes_asks_first_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("still_open");
    QTest::addColumn<QString>("file_after");
    QTest::newRow("cancel") << int(UnsavedAnswer::Cancel) << true << "old";
    QTest::newRow("discard") << int(UnsavedAnswer::Discard) << false << "old";
    QTest::newRow("save") << int(UnsavedAnswer::Save) << false << "new";
  }
  void closing_with_changes_asks_first() {
    QFETCH(int, answer);
    QFETCH(bool, still_open);
    QFETCH(QString, file_after);
    QTemporaryDir dir;
    const QString path = dir.filePath("report.out");
    write_all(path, "old");
    TextEditor editor(path);
    int asked = 0;
    // Answers in place of the user, so the test doesn't wait on a dialog, and counts how often it
    // is asked.
    editor.set_unsaved_question([&] {
      ++asked;
      return static_cast<UnsavedAnswer>(answer);
    });
    editor.show();
    editor.text()->selectAll();
    editor.text()->insertPlainText("new");  // as typed: the text is now modified
    // QDialog also comes here for Escape and the close box.
    editor.reject();
    QCOMPARE(asked, 1);
    QCOMPARE(editor.isVisible(), still_open);
    QCOMPARE(read_all(path), file_after);
  }

  void closing_without_changes_does_not_ask() {
    QTemporaryDir dir;
    TextEditor editor(dir.filePath("a.out"));
    bool asked = false;
    editor.set_unsaved_question([&] {
      asked = true;
      // Cancel keeps an editor open, so an unwanted question would show in the visibility check as
      // well.
      return UnsavedAnswer::Cancel;
    });
    editor.show();
    editor.reject();
    QVERIFY(!asked);
    QVERIFY(!editor.isVisible());
  }

  void page_view_shows_the_page_as_a_picture() {
    if (QStandardPaths::findExecutable("gs").isEmpty()) QSKIP("Ghostscript (gs) is not installed");
    DeckFolder decks;
    const std::string deck = decks.add("examples/si222ag2_noscan.inp");
    textio::UnitTable units;
    units.open_input(15, deck, textio::OpenMode::Old);
    units.open_output(16, decks.file("si.out"), textio::OpenMode::Replace);
    RunOptions options;
    options.deck_directory = decks.path().toStdString();
    QVERIFY(korva(units, Clocks::system(), options).end() == RunEnd::Finished);
    // Closed before the page is read back, so that no output is still held in a buffer.
    for (int unit : {15, 16, 7, 11, 12}) units.close(unit);
    PageView view;
    view.show_page(QString::fromStdString(decks.file("si222ag2_noscan.ps")));
    QVERIFY(!view.picture()->pixmap().isNull());
    view.show();
    // The size is only meaningful once the window is on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // At its default size the whole page fits (no column cut off); zoom makes it larger.
    const int fitted = view.picture()->pixmap().width();
    QVERIFY2(fitted > 500, qPrintable(QString("%1x%2 in %3x%4").arg(fitted).arg(view.picture()->pixmap().height()).arg(view.width()).arg(view.height())));
    QVERIFY(fitted <= view.width());
    view.set_zoom(2.0);
    // Asks for clearly larger, not exactly double: a fitted width of 600 must grow beyond 900.
    QVERIFY(view.picture()->pixmap().width() > fitted * 3 / 2);
  }

  void page_view_says_why_there_is_no_picture() {
    PageView view;
    view.show_page("/nonexistent/page.ps");
    QVERIFY(view.picture()->pixmap().isNull());
    // Only the start is fixed; the reason after it is left open.
    QVERIFY(view.picture()->text().startsWith("page not shown: "));
  }
};

// Returns QTest's count of failed tests, which main adds to those of the other groups.
int run_editor_tests(int argc, char** argv) {
  TextEditorTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace korva::shell::testing

#include "text_editor_test.moc"
