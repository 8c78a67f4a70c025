// SIGINT and SIGTERM on the command line: the first stops the work under way as the window's
// Stop does, a second SIGINT (or SIGTERM) ends the program at once.
#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "api/output_files.h"

namespace korva {

namespace {

// The program's one signal state: what the handler may touch.
std::atomic<bool> stop_flag{false};
std::atomic<int> first_signal{0};
std::atomic<bool> exit_at_once{true};
const char* program_name = "korva";

void write_text(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void on_signal(int signal) {
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  if (!exit_at_once.load() && !stop_flag.exchange(true)) return;  // the work stops at its next check
  api::remove_files_being_written();
  write_text("\n");  // ends a progress line
  write_text(program_name);
  write_text(signal == SIGINT ? ": interrupted\n" : ": terminated\n");
  ::_exit(128 + first_signal.load());
}

}  // namespace

void handle_stop_signals(OnSignal mode, const char* program) {
  program_name = program;
  exit_at_once.store(mode == OnSignal::Exit);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& stop_requested() { return stop_flag; }

int signal_exit_status() {
  const int s = first_signal.load();
  return s == 0 ? 0 : 128 + s;
}

}  // namespace korva
