// Output files written whole or not at all: the one writer of every file the program makes.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::textio {

// What a write did: ok, or why not (a short text such as "Permission denied").
struct FileWrite {
  bool ok = true;
  std::string why;
  explicit operator bool() const { return ok; }
};

// Where the content of `path` goes, and how:
//  - a plain file of one name (or none yet): a temporary file ".<name>.korva-<pid>-XXXXXX" in
//    the same folder, renamed over it once complete, with the old file's mode, owner and
//    group (temporary files of that name left by a process that was killed are removed);
//  - a symbolic link: the same for the link's final target (the link stays a link);
//  - a plain file of several names (hard links), or one whose owner could not be kept on a
//    new file: its content replaced in place (the links stay one file);
//  - a character or block device, or a FIFO with a reader: opened and written, nothing else.
// Refused: a folder, a socket, a read-only file (even for root), an empty name or one with a
// NUL character, a FIFO without a reader, a folder that does not exist, and any of `inputs`
// (files the same run reads: the same file, whatever the name).
struct FileTarget {
  enum class Kind { New, Plain, InPlace, Device };
  Kind kind = Kind::New;
  std::string path;  // the file written (a link's final target)
};

// The target of `path`, or why it cannot be written (ok false).
FileWrite check_output_target(const std::string& path, const std::vector<std::string>& inputs = {});

// Writes `text` as the whole content of `path`, under the rules above. On failure an older
// file stays as it was and no temporary file is left.
FileWrite write_file_whole(const std::string& path, std::string_view text,
                           const std::vector<std::string>& inputs = {});

// The same for a file another program makes: `make` is given a temporary name in the target's
// folder (an empty file there) and returns true when it wrote the file there complete.
FileWrite write_file_whole_by(const std::string& path, const std::function<bool(const std::string&)>& make,
                              const std::vector<std::string>& inputs = {});

// Removes the plain file (or a link's plain target) at `path`, when there is one; files of
// other kinds and missing files are left alone. For outputs of an earlier run that the new
// run does not make again.
void remove_plain_output(const std::string& path);

// Unlinks every temporary file being written at this moment in this process. Only calls
// async-signal-safe functions: for a signal handler that ends the process at once.
void remove_files_in_progress() noexcept;

}  // namespace korva::textio
