// The PostScript page of a run as PDF and PNG, made by Ghostscript running as a child process.
#include "run/page_conversion.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "textio/atomic_file.h"

extern char** environ;

namespace korva {

namespace {

namespace fs = std::filesystem;

// The program `name` on the PATH (a name with a slash as it is); empty when there is none.
std::string program_on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Runs argv[0] from the PATH with stdin, stdout and stderr on /dev/null; the exit status, or -1
// when it could not be started, -2 when it ran past the limit, -3 when stopped (and then
// killed). The child is killed with this process's thread that started it (a killed run takes
// it along), and is in our process group, so that a Ctrl-C from the terminal reaches it too.
int run_child(const std::vector<std::string>& args, std::chrono::seconds limit, const std::atomic<bool>* stop) {
  const std::string program = program_on_path(args.front());
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    const bool stopped = stop != nullptr && stop->load();
    if (stopped || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return stopped ? -3 : -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
  return -4;
}

// One Ghostscript conversion, written whole (Ghostscript writes a temporary file beside the
// target, renamed over it when complete); an empty text on success, else why not.
std::string ghostscript(const std::string& device, const std::vector<std::string>& options, const fs::path& out,
                        const fs::path& page, std::chrono::seconds limit, const std::atomic<bool>* stop) {
  int status = -1;
  const auto make = [&](const std::string& temporary) {
    std::vector<std::string> args{"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-sDEVICE=" + device};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-sOutputFile=" + temporary);
    // The page is drawn turned by 90 degrees on portrait paper: shown upright in landscape.
    args.insert(args.end(), {"-c", "<</Orientation 3>> setpagedevice", "-f"});
    args.push_back("--");  // what follows is a file name, whatever it starts with
    args.push_back(page.string());
    status = run_child(args, limit, stop);
    std::error_code ec;
    return status == 0 && fs::file_size(temporary, ec) > 0 && !ec;
  };
  const textio::FileWrite w = textio::write_file_whole_by(out.string(), make, {page.string()});
  if (w) return {};
  textio::remove_plain_output(out.string());  // no picture of an older page beside the new one
  if (status == -1) return "Ghostscript (gs) not found";
  if (status == -2) return "Ghostscript took longer than " + std::to_string(limit.count()) + " s";
  if (status == -3) return "the conversion was stopped";
  if (status == 0) return "cannot write " + out.string() + ": " + w.why;
  return "Ghostscript failed on " + page.string();
}

fs::path with_extension(const std::string& page, const char* extension) {
  fs::path p(page);
  p.replace_extension(extension);
  return p;
}

}  // namespace

void remove_page_conversions(const std::string& page_path) {
  textio::remove_plain_output(with_extension(page_path, ".pdf").string());
  textio::remove_plain_output(with_extension(page_path, ".png").string());
}

PageConversion convert_page(const std::string& page_path, std::chrono::seconds limit, const std::atomic<bool>* stop) {
  PageConversion result;
  const fs::path page(page_path);
  std::error_code ec;
  if (!fs::is_regular_file(page, ec) || fs::file_size(page, ec) == 0) {
    result.note = "no PostScript page at " + page_path;
    remove_page_conversions(page_path);
    return result;
  }
  const fs::path pdf = with_extension(page_path, ".pdf"), png = with_extension(page_path, ".png");
  // The two pictures are made side by side, each by a Ghostscript of its own.
  std::future<std::string> png_made = std::async(std::launch::async, [&] {
    return ghostscript("png16m", {"-r100", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"}, png, page, limit, stop);
  });
  const std::string pdf_why = ghostscript("pdfwrite", {}, pdf, page, limit, stop);
  const std::string png_why = png_made.get();
  if (!pdf_why.empty()) {
    result.note = pdf_why;
    textio::remove_plain_output(png.string());  // the pictures of a page come together or not at all
    return result;
  }
  result.written.push_back(pdf.string());
  if (!png_why.empty()) {
    result.note = png_why;
    return result;
  }
  result.written.push_back(png.string());
  return result;
}

}  // namespace korva
