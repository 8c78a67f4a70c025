// The PostScript page of a run as PDF and PNG, made by Ghostscript running as a child process.
#include "run/page_conversion.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace korva {

namespace {

namespace fs = std::filesystem;

// Runs argv[0] from the PATH with stdout and stderr closed off; the exit status, or -1 when
// it could not be started, -2 when it ran past the limit (and was killed).
int run_child(const std::vector<std::string>& args, std::chrono::seconds limit) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// One Ghostscript conversion; an empty text on success, else why not.
std::string ghostscript(const std::string& device, const std::vector<std::string>& options, const fs::path& out,
                        const fs::path& page, std::chrono::seconds limit) {
  std::vector<std::string> args{"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-sDEVICE=" + device};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("-sOutputFile=" + out.string());
  // The page is drawn turned by 90 degrees on portrait paper: shown upright in landscape.
  args.insert(args.end(), {"-c", "<</Orientation 3>> setpagedevice", "-f"});
  args.push_back("--");  // what follows is a file name, whatever it starts with
  args.push_back(page.string());
  const int status = run_child(args, limit);
  if (status == 0 && fs::exists(out)) return {};
  std::error_code ec;
  fs::remove(out, ec);  // no half-written picture
  if (status == -1) return "Ghostscript (gs) not found";
  if (status == -2) return "Ghostscript took longer than " + std::to_string(limit.count()) + " s";
  return "Ghostscript failed on " + page.string();
}

}  // namespace

PageConversion convert_page(const std::string& page_path, std::chrono::seconds limit) {
  PageConversion result;
  const fs::path page(page_path);
  std::error_code ec;
  if (!fs::is_regular_file(page, ec) || fs::file_size(page, ec) == 0) {
    result.note = "no PostScript page at " + page_path;
    return result;
  }
  fs::path pdf = page, png = page;
  pdf.replace_extension(".pdf");
  png.replace_extension(".png");
  if (std::string why = ghostscript("pdfwrite", {}, pdf, page, limit); !why.empty()) {
    result.note = why;
    return result;
  }
  result.written.push_back(pdf.string());
  if (std::string why = ghostscript("png16m", {"-r100", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"}, png, page, limit);
      !why.empty()) {
    result.note = why;
    return result;
  }
  result.written.push_back(png.string());
  return result;
}

}  // namespace korva
