// Finds the PostScript viewer: an outside program on the PATH, or the built-in page view.
#pragma once
#include <string>
#include <vector>

namespace korva::shell {

enum class ViewerKind {
  None,      // no viewer: "&Ghostview" stays grey
  External,  // an outside PostScript viewer, started with the page as its argument
  BuiltIn    // the page turned into a picture by Ghostscript and shown in a window of ours
};

struct Viewer {
  ViewerKind kind = ViewerKind::None;
  std::string path;  // full path of the outside viewer, or of Ghostscript for the built-in view
  std::string name;  // the program's name as searched
};

struct SearchEnvironment {
  std::string path;          // value of PATH
  std::string korva_viewer;  // value of KORVA_VIEWER (empty: not set)
  static SearchEnvironment from_process();
};

// The viewers searched, in this order, when KORVA_VIEWER is not set.
const std::vector<std::string>& viewer_candidates();

// Full path of an executable `program` (a name looked up in the PATH folders, or a path
// with a '/' taken as it is); empty when there is none.
std::string find_program(const std::string& program, const std::string& path_variable);

// KORVA_VIEWER, when set, is the only outside viewer tried; else the candidates in order.
// Without an outside viewer, Ghostscript (gs) on the PATH gives the built-in view.
Viewer find_viewer(const SearchEnvironment& env);

// Status-bar texts of the search.
constexpr const char* kSearchingViewer = "searching for a PostScript viewer";
std::string viewer_search_result(const Viewer& viewer);

}  // namespace korva::shell
