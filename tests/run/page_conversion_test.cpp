// The page as PDF and PNG through Ghostscript: files beside the page, odd names, failures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run/page_conversion.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// Hands paths of small PostScript pages to convert_page and compares the returned note and list of
// written files with what lies on disk. Success is an empty note with two files, a PDF and a PNG
// named after the page's stem; failure is a note with no files.
const char* const kTinyPage =
    "%!PS-Adobe-2.0\n"
    "newpath 100 100 moveto 300 300 lineto stroke\n"
    "showpage\n";

bool ghostscript_present() { return std::system("gs --version >/dev/null 2>&1") == 0; }

TEST(PageConversion, WritesPdfAndPngBesideThePageWhateverItsName) {
  if (!ghostscript_present()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  const fs::path dir = test_dir();
  // The second name starts with a hyphen, as an option does, and holds a space and parentheses,
  // which a shell would split or interpret.
  for (const std::string name : {"page.ps", "-odd name (1).ps"}) {
    spill(dir / name, kTinyPage);
    const PageConversion c = convert_page((dir / name).string());
    EXPECT_EQ(c.note, "") << name;
    ASSERT_EQ(c.written.size(), 2u) << name;
    const fs::path stem = dir / fs::path(name).stem();
    EXPECT_GT(fs::file_size(fs::path(stem.string() + ".pdf")), 0u);
    EXPECT_GT(fs::file_size(fs::path(stem.string() + ".png")), 0u);
  }
}

TEST(PageConversion, MissingOrBrokenPageLeavesANoteAndNoFiles) {
  const fs::path dir = test_dir();
  const PageConversion missing = convert_page((dir / "none.ps").string());
  EXPECT_TRUE(missing.written.empty());
  EXPECT_NE(missing.note.find("no PostScript page"), std::string::npos);
  // A plain return, not a skip: the missing-page checks above have already run and must hold
  // without Ghostscript.
  if (!ghostscript_present()) return;
  // The parenthesis is never closed, so the string swallows showpage.
  spill(dir / "broken.ps", "%!PS\n(unclosed string showpage\n");
  const PageConversion broken = convert_page((dir / "broken.ps").string(), std::chrono::seconds(30));
  EXPECT_TRUE(broken.written.empty());
  EXPECT_FALSE(broken.note.empty());
  EXPECT_FALSE(fs::exists(dir / "broken.pdf"));
}

}  // namespace
}  // namespace korva::testing
