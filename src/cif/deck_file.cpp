// Writing a deck file whole or not at all: a temporary file beside it, then a rename.
#include "cif/deck_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "cif/cif_error.h"

namespace korva::cif {

namespace fs = std::filesystem;

namespace {

// Same folder as the target, so the rename stays on one file system. The process number keeps two
// runs apart: "out/a.inp" gives "out/.a.inp.tmp4711".
std::string temporary_name(const fs::path& target) {
  return (target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()))).string();
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw CifError(path, "", "", "cannot be written: " + why);
}

}  // namespace

void write_deck_file(const std::string& path, const std::string& text) {
  const fs::path target(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) fail(path, std::strerror(EISDIR));
  const std::string temp = temporary_name(target);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) fail(path, std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved at once, because fclose can overwrite errno.
  const int write_errno = errno;
  // Closing flushes the buffer, so a full disk may show up only here.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(temp.c_str());
    fail(path, std::strerror(written ? errno : write_errno));
  }
  // On POSIX this replaces an existing target in one step, so a reader sees the old deck or the
  // new one.
  fs::rename(temp, target, ec);
  if (ec) {
    std::remove(temp.c_str());
    fail(path, ec.message());
  }
}

}  // namespace korva::cif
