// Output files written anew: an old plain file is replaced by a new file of its name.
#include "textio/file_anew.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace korva::textio {

namespace {

// The permissions of the plain file at `path` once it is removed; none when there is no such
// file or it cannot or must not be removed (it is then emptied in place).
std::optional<std::filesystem::perms> remove_plain_file(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  if (fs::hard_link_count(path, ec) != 1 || ec) return std::nullopt;
  if (::access(path.c_str(), W_OK) != 0) return std::nullopt;  // a protected file stays protected
  if (!fs::remove(path, ec) || ec) return std::nullopt;
  return status.permissions();
}

}  // namespace

std::ofstream open_anew(const std::string& path, std::ios::openmode mode) {
  const std::optional<std::filesystem::perms> perms = remove_plain_file(path);
  std::ofstream file(path, mode | std::ios::out | std::ios::trunc);
  if (file.is_open() && perms) {
    std::error_code ignored;
    std::filesystem::permissions(path, *perms, ignored);
  }
  return file;
}

}  // namespace korva::textio
