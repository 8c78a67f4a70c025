// What the command line's parts share: a subcommand with its action, and small text helpers.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace korva {

// A subcommand of `korva`: its CLI11 app and what runs when it was chosen (the exit status).
struct Subcommand {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// The text without its trailing blanks.
inline std::string_view trim_right(std::string_view s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// The file name with its extension replaced (or added).
inline std::string with_extension(const std::string& path, const std::string& extension) {
  return std::filesystem::path(path).replace_extension(extension).string();
}

}  // namespace korva
