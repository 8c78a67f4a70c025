// A fresh temporary home for a test program: HOME and the XDG folders point into it from
// before the application starts until the program ends, so that no setting, cache or file of
// the tests ever lands in the user's own home. Removed with all it holds at the end.
#pragma once
#include <stdlib.h>

#include <QStandardPaths>
#include <filesystem>
#include <string>

namespace korva::shell::testing {

class PrivateHome {
public:
  PrivateHome() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "korva-test-home-XXXXXX").string();
    if (ec) pattern = "/tmp/korva-test-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();  // no home of its own: never fall back to the user's
    path_ = pattern;
    const std::filesystem::path home(path_);
    setenv("HOME", path_.c_str(), 1);
    set_folder("XDG_CONFIG_HOME", home / ".config");
    set_folder("XDG_CACHE_HOME", home / ".cache");
    set_folder("XDG_DATA_HOME", home / ".local/share");
    set_folder("XDG_STATE_HOME", home / ".local/state");
    set_folder("XDG_RUNTIME_DIR", home / "runtime");
    QStandardPaths::setTestModeEnabled(true);
  }
  ~PrivateHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  const std::string& path() const { return path_; }

private:
  static void set_folder(const char* variable, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);  // XDG_RUNTIME_DIR: 0700
    setenv(variable, folder.c_str(), 1);
  }
  std::string path_;
};

}  // namespace korva::shell::testing
