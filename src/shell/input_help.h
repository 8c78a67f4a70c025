// Writes the input description file "input_help" into a private temporary folder.
#pragma once
#include <string>

namespace korva::shell {

// The line as written: blank-padded to 78 columns, one column less per apostrophe.
std::string padded_help_line(const char* text);

// Writes "input_help" into `folder` (an existing file is overwritten); returns its path,
// or an empty text when the file cannot be written.
std::string in_help(const std::string& folder);

// A folder of its own under the system's temporary folder (mkdtemp), removed with all
// it holds when the object goes out of scope.
class HelpFolder {
public:
  HelpFolder();
  ~HelpFolder();
  HelpFolder(const HelpFolder&) = delete;
  HelpFolder& operator=(const HelpFolder&) = delete;
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

}  // namespace korva::shell
