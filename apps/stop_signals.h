// SIGINT and SIGTERM on the command line: the first stops the work under way as the window's
// Stop does, a second SIGINT (or SIGTERM) ends the program at once.
#pragma once
#include <atomic>

namespace korva {

enum class OnSignal {
  Exit,  // end at once (work that writes its files only at its end, or cannot be stopped)
  Stop   // set the stop flag; a second signal ends at once
};

// Installs the handlers for SIGINT and SIGTERM (again with another mode when called again).
// Ending at once removes the temporary files being written, ends the progress line with a
// newline, says so on standard error and exits with 128 + the signal (130, 143); child
// processes (Ghostscript) are killed with the program.
void handle_stop_signals(OnSignal mode, const char* program);

// Set by the first signal in Stop mode.
const std::atomic<bool>& stop_requested();

// 128 + the first signal received (130 for SIGINT, 143 for SIGTERM); 0 when none came.
int signal_exit_status();

}  // namespace korva
