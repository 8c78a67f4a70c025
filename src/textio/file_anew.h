// Output files written anew: an old plain file is replaced by a new file of its name.
#pragma once
#include <fstream>
#include <string>

namespace korva::textio {

// Opens `path` empty for writing (`mode` as for std::ofstream, with out and trunc). A plain file
// there (not a link, one name, writable) is removed first and made anew with its permissions:
// emptying a file in place whose content of a moment ago is still on its way to the disk waits
// for the disk on ext4, and closing such a file sends its new content to the disk at once (some
// milliseconds each when a run is repeated), whereas a new file is written back when the system
// sees fit. Anything else there is emptied in place, as before.
std::ofstream open_anew(const std::string& path, std::ios::openmode mode = std::ios::binary);

}  // namespace korva::textio
