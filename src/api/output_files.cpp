// The files the program is writing at this moment, for a front end that must end at once.
#include "api/output_files.h"

#include "textio/atomic_file.h"

namespace korva::api {

void remove_files_being_written() noexcept { textio::remove_files_in_progress(); }

}  // namespace korva::api
