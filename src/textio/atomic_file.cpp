// Output files written whole or not at all: the one writer of every file the program makes.
#include "textio/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace korva::textio {

namespace {

constexpr int kMaxLinks = 40;           // links followed before a name counts as a loop
constexpr std::size_t kMaxName = 255;   // bytes of one file name
constexpr const char* kTemporaryTag = ".korva-";  // then the writing process's id, '-' and XXXXXX

// The temporary files being written, by name, for remove_files_in_progress. Process-wide by
// nature: a signal handler has no other way to reach them. A write that finds every slot
// taken goes on unlisted.
struct TemporarySlot {
  std::atomic<bool> taken{false};
  std::atomic<bool> named{false};
  std::array<char, 4096> name{};
};
std::array<TemporarySlot, 32> temporary_slots;

// A temporary file made from a template ("...XXXXXX"), listed while it exists.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::string& pattern) {
    for (TemporarySlot& s : temporary_slots) {
      bool expected = false;
      if (pattern.size() < s.name.size() && s.taken.compare_exchange_strong(expected, true)) {
        slot_ = &s;
        break;
      }
    }
    char* buffer = nullptr;
    if (slot_ != nullptr) {
      std::memcpy(slot_->name.data(), pattern.c_str(), pattern.size() + 1);
      slot_->named.store(true);
      buffer = slot_->name.data();
    } else {
      local_.assign(pattern.begin(), pattern.end());
      local_.push_back('\0');
      buffer = local_.data();
    }
    fd_ = ::mkstemp(buffer);
    error_ = fd_ < 0 ? errno : 0;
    name_ = buffer;
    if (fd_ < 0) release();
  }
  ~TemporaryFile() {
    close();
    if (!kept_ && error_ == 0) ::unlink(name_.c_str());
    release();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool made() const { return error_ == 0; }
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  // Closes the file; false (with errno) when the system reports a failed write then.
  bool close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  // The file has been renamed to its target: it no longer exists under its name.
  void renamed() {
    kept_ = true;
    release();
  }

private:
  TemporarySlot* slot_ = nullptr;
  std::vector<char> local_;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  bool kept_ = false;
  void release() {
    if (slot_ == nullptr) return;
    slot_->named.store(false);
    slot_->taken.store(false);
    slot_ = nullptr;
  }
};

FileWrite failure(int error) { return {false, std::strerror(error)}; }
FileWrite failure(const std::string& why) { return {false, why}; }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The end of a chain of symbolic links (the path itself when it is none); false at a loop.
bool final_target(const std::string& path, std::string& out, struct stat& st, bool& exists) {
  out = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    if (::lstat(out.c_str(), &st) != 0) {
      exists = false;
      return true;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode)) return true;
    std::array<char, 4096> link{};
    const ssize_t n = ::readlink(out.c_str(), link.data(), link.size() - 1);
    if (n < 0) return false;
    const std::string to(link.data(), static_cast<std::size_t>(n));
    out = to.front() == '/' ? to : folder_of(out) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

// Whether the existing file `st` is one of the inputs.
bool is_an_input(const struct stat& st, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat in {};
    if (!input.empty() && ::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
      return true;
  }
  return false;
}

FileWrite examine(const std::string& path, const std::vector<std::string>& inputs, FileTarget& target,
                  struct stat& st) {
  if (path.empty()) return failure("no file name");
  if (path.find('\0') != std::string::npos) return failure("the name holds a NUL character");
  bool exists = false;
  if (!final_target(path, target.path, st, exists)) return failure(errno);
  if (!exists) {
    struct stat folder {};
    const std::string dir = folder_of(target.path);
    if (::stat(dir.c_str(), &folder) != 0) return failure(errno);
    if (!S_ISDIR(folder.st_mode)) return failure(ENOTDIR);
    if (::access(dir.c_str(), W_OK) != 0) return failure(errno);
    target.kind = FileTarget::Kind::New;
    return {};
  }
  if (S_ISDIR(st.st_mode)) return failure(EISDIR);
  if (S_ISSOCK(st.st_mode)) return failure("a socket is not a file to write");
  if (is_an_input(st, inputs)) return failure("it is an input of this run");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
    target.kind = FileTarget::Kind::Device;
    return {};
  }
  // A file without any write permission stays as it is, whoever runs the program.
  if ((st.st_mode & 0222) == 0 || ::access(target.path.c_str(), W_OK) != 0) return failure(EACCES);
  target.kind = st.st_nlink > 1 ? FileTarget::Kind::InPlace : FileTarget::Kind::Plain;
  return {};
}

// The permissions a new file gets: 0666 less the process's umask (read without changing it).
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 0644;
}

bool write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a device or FIFO for writing; a FIFO that no program reads is refused at once.
int open_device(const std::string& path, bool fifo) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
  if (fd < 0) {
    if (errno == ENXIO && fifo) errno = EPIPE;
    return -1;
  }
  if (fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The content written into the existing file itself (a device, a FIFO, a file of several names).
FileWrite write_in_place(const FileTarget& target, const struct stat& st, std::string_view text) {
  const bool fifo = S_ISFIFO(st.st_mode);
  const bool plain = S_ISREG(st.st_mode);
  const int fd = plain ? ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : open_device(target.path, fifo);
  if (fd < 0) {
    if (errno == EPIPE) return failure("no program reads the FIFO");
    return failure(errno);
  }
  const bool written = write_all(fd, text);
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written) return failure(write_error);
  if (!closed) return failure(errno);
  return {};
}

// The start of the temporary names of a target: ".<name>.korva-" (the name cut to leave room).
std::string temporary_prefix(const std::string& name) {
  std::string base = "." + name;
  const std::size_t room = std::strlen(kTemporaryTag) + 10 + 1 + 6;  // tag, process id, '-', XXXXXX
  if (base.size() + room > kMaxName) base.resize(kMaxName - room);
  return base + kTemporaryTag;
}

std::string temporary_pattern(const std::string& folder, const std::string& name) {
  return folder + "/" + temporary_prefix(name) + std::to_string(::getpid()) + "-XXXXXX";
}

// Temporary files of the target left by a process that no longer runs (one that was killed
// while it wrote) are removed; those of running processes are theirs.
void remove_stale_temporaries(const std::string& folder, const std::string& name) {
  const std::string prefix = temporary_prefix(name);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-' || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry.c_str(), 0);
  }
  ::closedir(dir);
}

// Gives the new file the old one's mode, owner and group (a new target: the usual mode);
// false when the owner or group cannot be kept.
bool take_over_attributes(int fd, const FileTarget& target, const struct stat& old) {
  if (target.kind == FileTarget::Kind::New) {
    ::fchmod(fd, new_file_mode());  // a mode it cannot have leaves mkstemp's 0600, the safer one
    return true;
  }
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

FileWrite rename_over(TemporaryFile& temp, const FileTarget& target) {
  if (::rename(temp.name().c_str(), target.path.c_str()) != 0) return failure(errno);
  temp.renamed();
  return {};
}

// Content from a file of ours (the temporary one) into the target in place.
FileWrite copy_in_place(const std::string& from, const FileTarget& target, const struct stat& st) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return failure(errno != 0 ? errno : EIO);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return failure(EIO);
  return write_in_place(target, st, text);
}

std::string system_temporary_folder() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && *t != '\0' ? t : "/tmp";
}

}  // namespace

FileWrite check_output_target(const std::string& path, const std::vector<std::string>& inputs) {
  FileTarget target;
  struct stat st {};
  return examine(path, inputs, target, st);
}

FileWrite write_file_whole(const std::string& path, std::string_view text, const std::vector<std::string>& inputs) {
  FileTarget target;
  struct stat st {};
  if (FileWrite checked = examine(path, inputs, target, st); !checked) return checked;
  if (target.kind == FileTarget::Kind::Device || target.kind == FileTarget::Kind::InPlace)
    return write_in_place(target, st, text);
  remove_stale_temporaries(folder_of(target.path), file_name_of(target.path));
  TemporaryFile temp(temporary_pattern(folder_of(target.path), file_name_of(target.path)));
  if (!temp.made()) {
    // A writable file in a folder where no file can be made is written in place.
    if (target.kind == FileTarget::Kind::Plain && (temp.error() == EACCES || temp.error() == EPERM))
      return write_in_place(target, st, text);
    return failure(temp.error());
  }
  if (!write_all(temp.fd(), text)) return failure(errno);
  if (!take_over_attributes(temp.fd(), target, st)) return write_in_place(target, st, text);
  if (!temp.close()) return failure(errno);
  return rename_over(temp, target);
}

FileWrite write_file_whole_by(const std::string& path, const std::function<bool(const std::string&)>& make,
                              const std::vector<std::string>& inputs) {
  FileTarget target;
  struct stat st {};
  if (FileWrite checked = examine(path, inputs, target, st); !checked) return checked;
  const bool beside = target.kind == FileTarget::Kind::New || target.kind == FileTarget::Kind::Plain;
  const std::string folder = beside ? folder_of(target.path) : system_temporary_folder();
  remove_stale_temporaries(folder, file_name_of(target.path));
  TemporaryFile temp(temporary_pattern(folder, file_name_of(target.path)));
  if (!temp.made()) return failure(temp.error());
  temp.close();
  if (!make(temp.name())) return failure("the file was not made");
  if (!beside) return copy_in_place(temp.name(), target, st);
  const int fd = ::open(temp.name().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  const bool kept = take_over_attributes(fd, target, st);
  ::close(fd);
  if (!kept) return copy_in_place(temp.name(), target, st);
  return rename_over(temp, target);
}

void remove_plain_output(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.find('\0') != std::string::npos) return;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

void remove_files_in_progress() noexcept {
  for (TemporarySlot& s : temporary_slots)
    if (s.named.load()) ::unlink(s.name.data());
}

}  // namespace korva::textio
