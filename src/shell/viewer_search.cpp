// Finds the PostScript viewer: an outside program on the PATH, or the built-in page view.
#include "shell/viewer_search.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace korva::shell {

namespace fs = std::filesystem;

namespace {

bool is_executable_file(const fs::path& file) {
  std::error_code ec;
  // Folders usually carry the execute bit too, so access() alone would accept them. The error code
  // keeps an unreadable path from throwing; it just counts as no match.
  return fs::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
}

// The folders of a PATH value; an empty entry means the current folder.
std::vector<std::string> path_folders(const std::string& path_variable) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  // The <= lets a trailing colon yield its empty last entry: for "/bin:" the second pass starts at
  // 5, equal to the size, and adds "."; start then becomes 6 and the loop ends.
  while (start <= path_variable.size()) {
    std::size_t end = path_variable.find(':', start);
    if (end == std::string::npos) end = path_variable.size();
    const std::string folder = path_variable.substr(start, end - start);
    folders.push_back(folder.empty() ? "." : folder);
    start = end + 1;
  }
  return folders;
}

const char* env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from a null pointer, so an unset variable becomes empty and is
  // treated like one set to nothing.
  return value != nullptr ? value : "";
}

}  // namespace

SearchEnvironment SearchEnvironment::from_process() {
  // The values fill the fields by position: path first, then korva_viewer.
  return {env_or_empty("PATH"), env_or_empty("KORVA_VIEWER")};
}

const std::vector<std::string>& viewer_candidates() {
  static const std::vector<std::string> names{"gv", "evince", "okular", "zathura", "atril"};
  return names;
}

std::string find_program(const std::string& program, const std::string& path_variable) {
  if (program.empty()) return {};
  // A name with a slash is tested as given, relative to the current folder if it does not start
  // with one, and PATH is not consulted.
  if (program.find('/') != std::string::npos)
    return is_executable_file(program) ? program : std::string();
  // Without this, path_folders would turn an empty PATH into "." and the current folder would be
  // searched.
  if (path_variable.empty()) return {};
  for (const std::string& folder : path_folders(path_variable)) {
    const fs::path file = fs::path(folder) / program;
    // The first match wins, so the order of the folders in PATH decides between programs of the
    // same name.
    if (is_executable_file(file)) return file.string();
  }
  return {};
}

Viewer find_viewer(const SearchEnvironment& env) {
  // A set KORVA_VIEWER makes a list of one, so when it cannot be found the candidates are not
  // tried and the search goes straight on to gs.
  const std::vector<std::string> names =
      env.korva_viewer.empty() ? viewer_candidates() : std::vector<std::string>{env.korva_viewer};
  for (const std::string& name : names) {
    if (std::string path = find_program(name, env.path); !path.empty())
      return {ViewerKind::External, path, name};
  }
  // Here path is that of Ghostscript, not of a viewer; the kind tells the two apart.
  if (std::string gs = find_program("gs", env.path); !gs.empty()) return {ViewerKind::BuiltIn, gs, "gs"};
  return {};
}

std::string viewer_search_result(const Viewer& viewer) {
  // None leaves the switch for the last return, which also gives the function a value on every
  // path.
  switch (viewer.kind) {
    case ViewerKind::External:
      return viewer.name + " found";
    case ViewerKind::BuiltIn:
      return "no PostScript viewer found: pages shown by the built-in view (gs found)";
    case ViewerKind::None:
      break;
  }
  return "no PostScript viewer found";
}

}  // namespace korva::shell
