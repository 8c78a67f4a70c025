// The programs the shell hands files to: the text editor and the PostScript page viewer.
#pragma once
#include <memory>
#include <string>

#include "shell/viewer_search.h"

namespace korva::shell {

class OutsidePrograms {
public:
  virtual ~OutsidePrograms() = default;
  // Shows the text file for viewing and editing in a window of its own; returns at once.
  // `keep` (when given) is held as long as that window is open: a temporary folder
  // holding the file stays until the user has closed it.
  virtual void edit_text(const std::string& path, std::shared_ptr<void> keep = nullptr) = 0;
  // Shows the page in the viewer (an empty path: the viewer alone) without waiting for it;
  // returns why it could not be shown, empty when it was.
  virtual std::string view_page(const Viewer& viewer, const std::string& page) = 0;
  // Closes the editors, asking first about unsaved changes; false when the user cancelled.
  virtual bool close_all() = 0;
};

}  // namespace korva::shell
