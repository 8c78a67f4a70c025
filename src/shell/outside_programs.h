// The programs the shell hands files to: the text editor and the PostScript page viewer.
#pragma once
#include <string>

#include "shell/viewer_search.h"

namespace korva::shell {

class OutsidePrograms {
public:
  virtual ~OutsidePrograms() = default;
  // Shows the text file for viewing and editing; returns when the editor is closed.
  virtual void edit_text(const std::string& path) = 0;
  // Shows the page in the viewer (an empty path: the viewer alone); returns when it is closed.
  virtual void view_page(const Viewer& viewer, const std::string& page) = 0;
};

}  // namespace korva::shell
