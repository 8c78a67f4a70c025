// Checks made before a file is run, edited or written: is it a deck, text, writable.
#include "shell/file_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace korva::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSniffBytes = 8192;  // bytes looked at for binary content

std::string open_problem(const std::string& path, std::string& head) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (fs::is_directory(status)) return "it is a folder, not a file";
  // A device or a FIFO would be read without end (or block the window while it is opened).
  if (!ec && fs::exists(status) && !fs::is_regular_file(status)) return "not a regular file (a device, a FIFO or a socket)";
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::strerror(errno != 0 ? errno : ENOENT);
  head.resize(kSniffBytes);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::strerror(errno != 0 ? errno : EIO);
  return {};
}

// A byte that no text file of ours holds: NUL and the control characters other than
// tab, line feed, form feed and carriage return.
bool binary_byte(unsigned char c) { return c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f'; }

std::string binary_problem(const std::string& head) {
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    if (binary_byte(c)) {
      char where[96];
      std::snprintf(where, sizeof where, "it holds binary data (byte 0x%02X at offset %zu), not text", c, i);
      return where;
    }
  }
  return {};
}

}  // namespace

std::string deck_problem(const std::string& path) {
  std::string head;
  if (std::string why = open_problem(path, head); !why.empty()) return "cannot open it: " + why;
  if (head.find_first_not_of(" \t\r\n\f") == std::string::npos) return "it is empty, not a deck";
  if (std::string why = binary_problem(head); !why.empty()) return why;
  if (head.find('\n') == std::string::npos && head.size() == kSniffBytes)
    return "item 1 (the title) is not a line of text: no line end in the first 8192 bytes";
  return {};
}

std::string text_problem(const std::string& path) {
  std::string head;
  if (std::string why = open_problem(path, head); !why.empty()) return "cannot open it: " + why;
  return binary_problem(head);
}

// Tried for real (an existing file opened for appending, a new one made and removed again):
// permissions alone do not tell, e.g. for the superuser or on special file systems.
std::string write_problem(const std::string& path) {
  std::error_code ec;
  const fs::path file(path);
  if (fs::is_directory(file, ec)) return "it is a folder";
  const bool existed = fs::exists(file, ec);
  const int fd = ::open(file.c_str(), existed ? (O_WRONLY | O_APPEND) : (O_WRONLY | O_CREAT | O_EXCL), 0644);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  if (!existed) ::unlink(file.c_str());
  return {};
}

std::string deck_page_path(const std::string& deck) {
  std::ifstream in(deck);
  std::string line;
  if (!std::getline(in, line) || !std::getline(in, line)) return {};
  const auto end = line.find_last_not_of(" \t\r");
  const auto begin = line.find_first_not_of(" \t");
  if (end == std::string::npos) return {};
  const fs::path page(line.substr(begin, end - begin + 1));
  return page.is_absolute() ? page.string() : (fs::path(deck).parent_path() / page).string();
}

std::string proposed_output(const std::string& deck) {
  if (deck.empty()) return {};
  return fs::path(deck).replace_extension(".out").string();
}

}  // namespace korva::shell
