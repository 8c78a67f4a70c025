// Writes the input description file "input_help" into a private temporary folder.
#include "shell/input_help.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "shell/input_help_text.h"

namespace korva::shell {

namespace fs = std::filesystem;

// Pads the help lines, writes them to a file and manages the temporary folder that can hold it; a
// line of 70 characters with 2 apostrophes is filled to 76.
std::string padded_help_line(const char* text) {
  std::string line(text);
  const auto apostrophes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\''));
  const std::size_t width = kInputHelpWidth - apostrophes;
  if (line.size() < width) line.append(width - line.size(), ' ');
  return line;
}

std::string in_help(const std::string& folder) {
  const fs::path file = fs::path(folder) / "input_help";
  std::ofstream out(file, std::ios::out | std::ios::trunc);
  for (const char* text : kInputHelpLines) out << padded_help_line(text) << '\n';
  // Closed before the test, so that a failure to flush the last lines counts too.
  out.close();
  if (!out) return {};
  return file.string();
}

HelpFolder::HelpFolder() {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "korva-help-XXXXXX").string();
  if (ec) pattern = "/tmp/korva-help-XXXXXX";
  // mkdtemp() replaces the X's in place; on failure path_ stays empty and made() is false.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

HelpFolder::~HelpFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form keeps the destructor from throwing.
  fs::remove_all(path_, ec);
}

}  // namespace korva::shell
