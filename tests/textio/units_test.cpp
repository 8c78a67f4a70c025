// Units: line ends on input, and the open modes on real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "textio/read.h"
#include "textio/units.h"
#include "textio/write.h"

using namespace korva::textio;
namespace fs = std::filesystem;

namespace {

fs::path temp_dir(const std::string& name) {
  const char* base = std::getenv("KORVA_TEST_TMP");
  fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / ("textio_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spill(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

}  // namespace

TEST(TextioUnits, StreamSourceReadsBothLineEnds) {
  std::istringstream s("a b\r\n\r\nlast\nno end");
  StreamSource in(s);
  std::string line;
  std::vector<std::string> lines;
  while (in.next_line(line))
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "", "last", "no end"}));

  std::istringstream crlf("1 2\r\n3\r\n");
  StreamSource values(crlf);
  std::string sym(2, ' ');
  float a = 0, b = 0;
  EXPECT_EQ(read_fixed(values, Layout("A2, F3.0"), {&sym, &a}), kReadOk);
  EXPECT_EQ(sym, "1 ");
  EXPECT_EQ(a, 2.0f);
  EXPECT_EQ(read_free(values, {&b}), kReadOk);
  EXPECT_EQ(b, 3.0f);
}

TEST(TextioUnits, OpenModes) {
  fs::path dir = temp_dir("modes");
  UnitTable units;
  // old: must exist
  EXPECT_GT(units.open_input(11, (dir / "missing.dat").string(), OpenMode::Old), 0);
  EXPECT_FALSE(units.is_open(11));
  EXPECT_EQ(units.input(11), nullptr);

  // replace: written whole when the unit is closed; until then an older file stays
  spill(dir / "rep.out", "old content\n");
  ASSERT_EQ(units.open_output(12, (dir / "rep.out").string(), OpenMode::Replace), 0);
  EXPECT_EQ(slurp(dir / "rep.out"), "old content\n");
  write(*units.output(12), Layout("F6.2, 2X"), {1.5f});
  units.close(12);
  EXPECT_EQ(slurp(dir / "rep.out"), "  1.50  \n");

  // old input of the written file, read back
  ASSERT_EQ(units.open_input(11, (dir / "rep.out").string(), OpenMode::Old), 0);
  EXPECT_EQ(units.output(11), nullptr);
  float v = 0;
  EXPECT_EQ(read_free(*units.input(11), {&v}), kReadOk);
  EXPECT_EQ(v, 1.5f);
  EXPECT_LT(read_free(*units.input(11), {&v}), 0);
  units.close(11);
  units.close(11);  // closing again does nothing

  // default: creates an empty file; an existing file keeps its content until written
  ASSERT_EQ(units.open_output(7, (dir / "new.ps").string(), OpenMode::Default), 0);
  EXPECT_TRUE(fs::exists(dir / "new.ps"));
  units.close(7);
  spill(dir / "keep.dat", "kept\n");
  ASSERT_EQ(units.open_input(20, (dir / "keep.dat").string(), OpenMode::Default), 0);
  std::string line;
  EXPECT_TRUE(units.input(20)->next_line(line));
  EXPECT_EQ(line, "kept");
  ASSERT_EQ(units.open_output(20, (dir / "keep.dat").string(), OpenMode::Default), 0);
  units.close(20);
  EXPECT_EQ(slurp(dir / "keep.dat"), "kept\n");
  ASSERT_EQ(units.open_output(20, (dir / "keep.dat").string(), OpenMode::Default), 0);
  write(*units.output(20), Layout("'new'"), {});
  units.close(20);
  EXPECT_EQ(slurp(dir / "keep.dat"), "new\n");

  // a directory cannot be opened
  EXPECT_GT(units.open_output(12, dir.string(), OpenMode::Replace), 0);
  EXPECT_GT(units.open_input(12, dir.string(), OpenMode::Old), 0);
  fs::remove_all(dir);
}

TEST(TextioUnits, AttachedSinksAndSources) {
  UnitTable units;
  auto sink = std::make_unique<StringOutput>();
  StringOutput* out = sink.get();
  units.attach_output(16, std::move(sink));
  units.attach_input(15, std::make_unique<TextSource>("3"));
  std::int32_t n = 0;
  EXPECT_EQ(read_free(*units.input(15), {&n}), kReadOk);
  write(*units.output(16), Layout("I3"), {n});
  EXPECT_EQ(out->text(), "  3\n");
  EXPECT_TRUE(units.is_open(16));
}

// In memory, the open modes behave as on disk, and the working directory is never touched.
TEST(TextioUnits, FilesInMemory) {
  fs::path dir = temp_dir("memory");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir);
  UnitTable units;
  units.keep_files_in_memory({{"scan.obs", "1 2 3\n"}, {"keep.dat", "kept\n"}});

  // old: only the texts given (or written) can be opened; the empty name never
  EXPECT_GT(units.open_input(11, "missing.dat", OpenMode::Old), 0);
  EXPECT_GT(units.open_input(11, "", OpenMode::Old), 0);
  EXPECT_GT(units.open_output(7, "", OpenMode::Replace), 0);
  ASSERT_EQ(units.open_input(11, "scan.obs", OpenMode::Old), 0);
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(read_free(*units.input(11), {&a, &b, &c}), kReadOk);
  EXPECT_EQ(c, 3);
  EXPECT_LT(read_free(*units.input(11), {&a}), 0);

  // replace: a new text, written to by output statements
  ASSERT_EQ(units.open_output(7, "page.ps", OpenMode::Replace), 0);
  write(*units.output(7), Layout("F6.2"), {1.5f});
  ASSERT_NE(units.memory_file("page.ps"), nullptr);
  EXPECT_EQ(*units.memory_file("page.ps"), "  1.50\n");
  ASSERT_EQ(units.open_output(7, "page.ps", OpenMode::Replace), 0);
  EXPECT_EQ(*units.memory_file("page.ps"), "");

  // default: an existing text stays until the first line is written; a new name is created
  ASSERT_EQ(units.open_output(20, "keep.dat", OpenMode::Default), 0);
  EXPECT_EQ(*units.memory_file("keep.dat"), "kept\n");
  write(*units.output(20), Layout("'new'"), {});
  EXPECT_EQ(*units.memory_file("keep.dat"), "new\n");
  ASSERT_EQ(units.open_input(21, "fresh.txt", OpenMode::Default), 0);
  EXPECT_EQ(*units.memory_file("fresh.txt"), "");

  // a unit open on a text keeps writing to it when more texts are given
  units.keep_files_in_memory({{"other.dat", "x\n"}});
  write(*units.output(20), Layout("'more'"), {});
  EXPECT_EQ(*units.memory_file("keep.dat"), "new\nmore\n");

  EXPECT_TRUE(fs::is_empty(dir));
  fs::current_path(old_cwd);
  fs::remove_all(dir);
}

// A file opened to be replaced is written anew where that is safe: a plain file keeps its
// permissions; a link is written through, a second name sees the new text (the file is emptied
// in place); a file without write permission is not replaced.
TEST(TextioUnits, ReplacedFilesAreWrittenAnewWhereSafe) {
  const fs::path dir = temp_dir("anew");
  const fs::path plain = dir / "plain.ps", target = dir / "target.ps", link = dir / "link.ps";
  const fs::path first = dir / "first.ps", second = dir / "second.ps", locked = dir / "locked.ps";
  spill(plain, "old text, longer than the new one\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  spill(target, "old\n");
  fs::create_symlink(target, link);
  spill(first, "old\n");
  fs::create_hard_link(first, second);
  for (const fs::path& p : {plain, link, first}) {
    UnitTable units;
    ASSERT_EQ(units.open_output(7, p.string(), OpenMode::Replace), kReadOk) << p;
    units.output(7)->put("new\n");
  }
  EXPECT_EQ(slurp(plain), "new\n");
  EXPECT_EQ(fs::status(plain).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(target), "new\n");
  EXPECT_EQ(slurp(second), "new\n");
  spill(locked, "kept\n");
  fs::permissions(locked, fs::perms::owner_read);
  if (::access(locked.c_str(), W_OK) != 0) {  // not when the tests run as a user who may write anyway
    UnitTable units;
    EXPECT_NE(units.open_output(7, locked.string(), OpenMode::Replace), kReadOk);
    EXPECT_EQ(slurp(locked), "kept\n");
  }
  fs::remove_all(dir);
}
