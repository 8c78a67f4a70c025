// The files the program is writing at this moment, for a front end that must end at once.
#pragma once

namespace korva::api {

// Unlinks every temporary file being written in this process (outputs are written to a
// temporary file and renamed when complete). Async-signal-safe: for a signal handler that
// ends the process with _exit.
void remove_files_being_written() noexcept;

}  // namespace korva::api
