// The one output writer over every kind of target: what it writes, what it refuses, and that
// nothing else in the folder changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "textio/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using korva::textio::FileWrite;
using korva::textio::write_file_whole;
using korva::textio::write_file_whole_by;

// Gives each test an empty folder, such as textio_atomic_stale for "stale", under KORVA_TEST_TMP
// or else the system's temporary folder. Whatever an earlier run left there is deleted first, so
// two tests must not share a name. The folder stays after the test and can be looked at when a
// check fails.
fs::path scratch(const std::string& name) {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / ("textio_atomic_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A missing file reads as empty text, the same as an empty one.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file on
// return. An existing file is emptied and refilled, and keeps its mode.
void spill(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Uses lstat, so a symbolic link is described itself and not the file it points to. If the call
// fails the fields stay zero, and the checks on type or mode then fail instead of reading garbage.
struct stat status_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

// Names in the folder (temporary files would show here).
std::set<std::string> names_in(const fs::path& dir) {
  // Names starting with a dot are included, which matters because the writer's temporary names
  // start with one. A set makes the comparison independent of the folder's listing order.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// One kind of target and what is expected of it. WriteOrRefuse calls make in a fresh folder,
// writes kNew to the path it returns, compares the result with written and why, and then lets
// after inspect the folder.
struct TargetCase {
  // Serves as both the test's name and its scratch folder's, so it must be unique and made of
  // characters GoogleTest accepts in a test name.
  const char* name;
  // Makes the target in the folder; returns the path to write (empty: the case is skipped).
  std::function<std::string(const fs::path&)> make;
  bool written;             // the write succeeds
  // Looked for only when the write is refused; cases that succeed leave it empty.
  const char* why;          // a part of the refusal
  // What must hold afterwards (folder, path written).
  std::function<void(const fs::path&, const std::string&)> after;
};

// Shorter than the text in PlainFileKeepsItsMode, so a tail of the old content left behind would
// show up there.
const std::string kNew = "new content\n";

std::vector<TargetCase> target_cases() {
  return {
      {"NoFileYet", [](const fs::path& d) { return (d / "out.ps").string(); }, true, "",
       [](const fs::path& d, const std::string& p) {
         EXPECT_EQ(slurp(p), kNew);
         // The umask can only be read by setting it, so it is set to any value and put back at
         // once. With a umask of 022 the new file must have mode 0644.
         const mode_t umask_now = ::umask(022);
         ::umask(umask_now);
         EXPECT_EQ(status_of(p).st_mode & 0777, 0666u & ~umask_now);
         EXPECT_EQ(names_in(d), (std::set<std::string>{"out.ps"}));
       }},
      {"PlainFileKeepsItsMode",
       [](const fs::path& d) {
         spill(d / "out.cal", "older and longer content\n\n\n");
         ::chmod((d / "out.cal").c_str(), 0640);
         return (d / "out.cal").string();
       },
       true, "",
       [](const fs::path& d, const std::string& p) {
         EXPECT_EQ(slurp(p), kNew);
         // The mask 07777 takes in the set-user, set-group and sticky bits besides the
         // permissions.
         EXPECT_EQ(status_of(p).st_mode & 07777, 0640u);
         EXPECT_EQ(names_in(d), (std::set<std::string>{"out.cal"}));
       }},
      {"PlainFileKeepsOwnerAndGroup",
       [](const fs::path& d) -> std::string {
         // Giving a file to another owner takes root; the empty path makes the test skip.
         if (::geteuid() != 0) return {};
         spill(d / "out.ps", "old\n");
         if (::chown((d / "out.ps").c_str(), 1234, 5678) != 0) return {};
         return (d / "out.ps").string();
       },
       true, "",
       [](const fs::path&, const std::string& p) {
         EXPECT_EQ(slurp(p), kNew);
         EXPECT_EQ(status_of(p).st_uid, 1234u);
         EXPECT_EQ(status_of(p).st_gid, 5678u);
       }},
      {"ReadOnlyFileRefused",
       [](const fs::path& d) {
         spill(d / "out.ps", "kept\n");
         ::chmod((d / "out.ps").c_str(), 0444);
         // A rename over the file would succeed, since it needs write permission on the folder and
         // not on the file. The case also runs as root, whom the file's mode doesn't stop, so the
         // refusal has to come from looking at the mode.
         return (d / "out.ps").string();
       },
       false, "Permission denied",
       [](const fs::path& d, const std::string& p) {
         EXPECT_EQ(slurp(p), "kept\n");
         EXPECT_EQ(status_of(p).st_mode & 0777, 0444u);
         EXPECT_EQ(names_in(d).size(), 1u);
       }},
      {"HardLinkWrittenThrough",
       [](const fs::path& d) {
         spill(d / "out.ps", "old\n");
         fs::create_hard_link(d / "out.ps", d / "other_name.ps");
         return (d / "out.ps").string();
       },
       true, "",
       [](const fs::path& d, const std::string& p) {
         // Renaming a new file over out.ps would leave other_name.ps with the old text. The same
         // inode and a link count of 2 show that the shared file itself was written.
         EXPECT_EQ(slurp(d / "other_name.ps"), kNew);  // still one file
         EXPECT_EQ(status_of(p).st_nlink, 2u);
         EXPECT_EQ(status_of(p).st_ino, status_of(d / "other_name.ps").st_ino);
       }},
      {"SymbolicLinkWrittenThrough",
       [](const fs::path& d) {
         fs::create_directories(d / "results");
         spill(d / "results" / "page.ps", "old\n");
         ::chmod((d / "results" / "page.ps").c_str(), 0600);
         // The link's text is relative to the folder that holds the link, not to the working
         // directory, so the writer has to resolve it from there.
         fs::create_symlink("results/page.ps", d / "out.ps");
         return (d / "out.ps").string();
       },
       true, "",
       [](const fs::path& d, const std::string& p) {
         EXPECT_TRUE(fs::is_symlink(p));
         EXPECT_EQ(fs::read_symlink(p), "results/page.ps");
         EXPECT_EQ(slurp(d / "results" / "page.ps"), kNew);
         EXPECT_EQ(status_of(d / "results" / "page.ps").st_mode & 0777, 0600u);
         // A temporary file might be made beside the real target, so that folder is checked for
         // leftovers too.
         EXPECT_EQ(names_in(d / "results"), (std::set<std::string>{"page.ps"}));
       }},
      {"DanglingSymbolicLinkMakesItsTarget",
       [](const fs::path& d) {
         fs::create_symlink("made.ps", d / "out.ps");
         return (d / "out.ps").string();
       },
       true, "",
       [](const fs::path& d, const std::string& p) {
         EXPECT_TRUE(fs::is_symlink(p));
         EXPECT_EQ(slurp(d / "made.ps"), kNew);
       }},
      {"SymbolicLinkLoopRefused",
       [](const fs::path& d) {
         // The two links point at each other, so following a.ps never reaches a file.
         fs::create_symlink("b.ps", d / "a.ps");
         fs::create_symlink("a.ps", d / "b.ps");
         return (d / "a.ps").string();
       },
       false, "symbolic links", [](const fs::path&, const std::string&) {}},
      {"FolderRefused",
       [](const fs::path& d) {
         // The folder isn't empty, so the check afterwards shows that its content survived as
         // well.
         fs::create_directories(d / "out.ps" / "inside");
         return (d / "out.ps").string();
       },
       false, "Is a directory",
       [](const fs::path& d, const std::string&) { EXPECT_TRUE(fs::is_directory(d / "out.ps" / "inside")); }},
      {"MissingFolderRefused", [](const fs::path& d) { return (d / "no_such" / "out.ps").string(); }, false,
       "No such file", [](const fs::path& d, const std::string&) { EXPECT_TRUE(names_in(d).empty()); }},
      {"InputOfTheRunRefused",
       [](const fs::path& d) {
         spill(d / "deck.inp", "the deck\n");
         return (d / "." / "deck.inp").string();  // another name of the same file
       },
       false, "input of this run",
       [](const fs::path& d, const std::string&) { EXPECT_EQ(slurp(d / "deck.inp"), "the deck\n"); }},
      {"NulInNameRefused", [](const fs::path& d) { return (d / "a").string() + std::string(1, '\0') + "b"; }, false,
       "NUL", [](const fs::path& d, const std::string&) { EXPECT_TRUE(names_in(d).empty()); }},
      {"FifoWithoutReaderRefused",
       [](const fs::path& d) {
         ::mkfifo((d / "out.fifo").c_str(), 0644);
         // Opening a FIFO for writing normally blocks until a reader comes. A refusal is expected
         // here, so the writer must not wait, or the test would hang.
         return (d / "out.fifo").string();
       },
       false, "no program reads",
       [](const fs::path& d, const std::string& p) {
         EXPECT_TRUE(S_ISFIFO(status_of(p).st_mode));
         EXPECT_EQ(names_in(d).size(), 1u);
       }},
      {"DeviceNodeWrittenThrough",
       [](const fs::path& d) -> std::string {
         if (::geteuid() != 0) return {};
         // Making a device node can be forbidden even to root, as in some containers; the case is
         // then skipped.
         if (::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return {};
         return (d / "null").string();
       },
       true, "",
       [](const fs::path& d, const std::string& p) {
         // A rename would have put a plain file in the device's place.
         EXPECT_TRUE(S_ISCHR(status_of(p).st_mode));  // still the device, not a file
         EXPECT_EQ(names_in(d).size(), 1u);
       }},
      {"FullDeviceSaysSo", [](const fs::path&) { return std::string("/dev/full"); }, false, "No space left on device",
       [](const fs::path&, const std::string& p) { EXPECT_TRUE(S_ISCHR(status_of(p).st_mode)); }},
  };
}

class AtomicFileTargets : public ::testing::TestWithParam<TargetCase> {};

// Runs once for each entry of target_cases().
TEST_P(AtomicFileTargets, WriteOrRefuse) {
  const TargetCase& c = GetParam();
  const fs::path dir = scratch(c.name);
  const std::string path = c.make(dir);
  if (path.empty()) GTEST_SKIP() << "needs root (a device node, another owner)";
  // Passed in each case, although only InputOfTheRunRefused makes this file; an input that doesn't
  // exist must not stop the other writes. That case writes to a path with an extra "." in it, so
  // comparing the names as text would miss the match.
  const std::vector<std::string> inputs{(dir / "deck.inp").string()};
  const FileWrite w = write_file_whole(path, kNew, inputs);
  EXPECT_EQ(w.ok, c.written) << w.why;
  if (!c.written) {
    EXPECT_NE(w.why.find(c.why), std::string::npos) << w.why;
  }
  c.after(dir, path);
  ::chmod(dir.c_str(), 0755);
}

// Names each test after its case instead of its index, so a failure reads as
// .../HardLinkWrittenThrough.
INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileTargets, ::testing::ValuesIn(target_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO that a program reads gets the content, and stays a FIFO.
TEST(AtomicFile, FifoWithAReaderIsWrittenThrough) {
  const fs::path dir = scratch("fifo_reader");
  const fs::path fifo = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string got;
  // The open blocks until a writer opens the other end, and read returns 0 once the last writer
  // has closed it, which ends the loop.
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  });
  FileWrite w;
  // A write before the reader is there is refused, so it is tried up to 200 times, 5 ms apart,
  // about a second in all.
  for (int i = 0; i < 200; ++i) {  // until the reader has opened its end
    w = write_file_whole(fifo.string(), kNew);
    if (w) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(w.ok) << w.why;
  // With no write having succeeded, the reader may still be blocked in its open. Opening and
  // closing the write end releases it; otherwise join would wait forever.
  if (!w) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // let the reader end
    ::close(fd);
  }
  // The thread fills got, so it may be read only after the join.
  reader.join();
  EXPECT_EQ(got, kNew);
  EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
}

// A file another program makes: written under a temporary name and renamed when complete; a
// program that fails leaves the older file and no temporary one.
TEST(AtomicFile, FileMadeByAnotherProgram) {
  const fs::path dir = scratch("made_by");
  const fs::path target = dir / "page.pdf";
  spill(target, "older picture\n");
  ::chmod(target.c_str(), 0604);
  std::string temporary;
  // The callback leaves half a file and reports failure, so both the clean-up and the untouched
  // target are tested.
  const FileWrite failed = write_file_whole_by(target.string(), [&](const std::string& t) {
    temporary = t;
    spill(t, "half");
    return false;
  });
  EXPECT_FALSE(failed.ok);
  // In the target's own folder the final rename stays within one file system, which rename
  // requires.
  EXPECT_EQ(fs::path(temporary).parent_path(), dir);
  // rfind with position 0 matches only at the start, so this tests a prefix; what follows it
  // varies.
  EXPECT_EQ(fs::path(temporary).filename().string().rfind(".page.pdf.korva-", 0), 0u) << temporary;
  EXPECT_EQ(slurp(target), "older picture\n");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"page.pdf"}));

  const FileWrite made = write_file_whole_by(target.string(), [](const std::string& t) {
    spill(t, "new picture\n");
    return true;
  });
  EXPECT_TRUE(made.ok) << made.why;
  EXPECT_EQ(slurp(target), "new picture\n");
  // The callback created its file with a default mode, so 0604 has to be carried over from the
  // file being replaced.
  EXPECT_EQ(status_of(target).st_mode & 07777, 0604u);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"page.pdf"}));
}

// A writable file in a folder where no new file can be made (not for root, who may make one).
TEST(AtomicFile, WritableFileInALockedFolderIsWrittenInPlace) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can make files in any folder";
  const fs::path dir = scratch("locked_folder");
  spill(dir / "out.ps", "old\n");
  ::chmod(dir.c_str(), 0555);
  const FileWrite w = write_file_whole((dir / "out.ps").string(), kNew);
  ::chmod(dir.c_str(), 0755);
  // Checked after the folder's mode is restored, so a failed check can't leave a locked folder
  // that the next run's scratch could not empty.
  EXPECT_TRUE(w.ok) << w.why;
  EXPECT_EQ(slurp(dir / "out.ps"), kNew);
}

// The temporary files being written are listed for a signal handler, which removes them: a
// child process stopped in the middle of a write leaves no temporary file behind.
TEST(AtomicFile, FilesInProgressAreRemovedOnRequest) {
  const fs::path dir = scratch("in_progress");
  // The write is cut short in a child process, because ending it there would otherwise end the
  // test program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_file_whole_by((dir / "page.png").string(), [](const std::string&) {
      // The _exit that follows leaves from inside the callback, so nothing the writer would do
      // after it can run. An empty folder is then due to this call and not to the writer's normal
      // clean-up.
      korva::textio::remove_files_in_progress();  // as a handler would, in the middle of the write
      ::_exit(0);
      return true;
    });
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Status 0 shows that the child left from inside the callback; 1 would mean that the write
  // returned without that.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace

namespace {

// Temporary files of a killed writer are removed by the next write of that file; those of a
// process that still runs, and those of other files, stay.
TEST(AtomicFile, TemporaryFilesOfKilledWritersAreRemoved) {
  const fs::path dir = scratch("stale");
  // The parent process is running while this test does, so its number stands for a writer that is
  // still alive.
  const std::string live = ".out.ps.korva-" + std::to_string(::getppid()) + "-abcdef";
  // This number is above the highest process number Linux gives out, so no running process can
  // have it.
  spill(dir / ".out.ps.korva-999999999-abcdef", "left by a killed run");
  spill(dir / live, "being written by another run");
  spill(dir / ".other.ps.korva-999999999-abcdef", "another file's");
  ASSERT_TRUE(write_file_whole((dir / "out.ps").string(), kNew).ok);
  // Only the dead writer's file for out.ps is gone. The live writer's file and the one belonging
  // to other.ps are still there, so both the process number and the target's name must count.
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"out.ps", live, ".other.ps.korva-999999999-abcdef"}));
}

}  // namespace
