// The files the program writes: written whole, and removed at once by a front end that must end.
#pragma once
#include <string>
#include <string_view>

namespace korva::api {

// Writes `content` as the whole of the file `path` as every output of the program is written
// (a temporary file beside it renamed over a plain file; links written through; folders,
// read-only files and names with NUL refused). Throws Error ("PATH: why") when it cannot be
// written; an older file then stays as it was.
void write_output_file(const std::string& path, std::string_view content);

// Unlinks every temporary file being written in this process (outputs are written to a
// temporary file and renamed when complete). Async-signal-safe: for a signal handler that
// ends the process with _exit.
void remove_files_being_written() noexcept;

}  // namespace korva::api
