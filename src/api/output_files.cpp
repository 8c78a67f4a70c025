// The files the program writes: written whole, and removed at once by a front end that must end.
#include "api/output_files.h"

#include "api/model.h"
#include "textio/atomic_file.h"

namespace korva::api {

void write_output_file(const std::string& path, std::string_view content) {
  const textio::FileWrite written = textio::write_file_whole(path, content);
  if (!written) throw Error(path + ": cannot be written (" + written.why + ")");
}

void remove_files_being_written() noexcept { textio::remove_files_in_progress(); }

}  // namespace korva::api
