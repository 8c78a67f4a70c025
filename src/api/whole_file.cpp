// Writing an output file whole or not at all: a temporary file beside it, then a rename.
#include "api/whole_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "api/model.h"

namespace korva::api {

namespace {

namespace fs = std::filesystem;

// Beside the target, hidden, and of this process alone.
std::string temporary_name(const fs::path& target) {
  return (target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()))).string();
}

}  // namespace

void write_whole_file(const std::string& path, const std::string& text, const std::string& what) {
  const auto fail = [&](const std::string& why) {
    throw Error("cannot write the " + what + " '" + path + "': " + why);
  };
  const fs::path target(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) fail(std::strerror(EISDIR));
  const std::string temp = temporary_name(target);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) fail(std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    const int why = written ? errno : write_errno;
    std::remove(temp.c_str());
    fail(std::strerror(why));
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::remove(temp.c_str());
    fail(ec.message());
  }
}

}  // namespace korva::api
