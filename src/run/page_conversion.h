// The PostScript page of a run as PDF and PNG, made by Ghostscript running as a child process.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace korva {

struct PageConversion {
  std::vector<std::string> written;  // the files made (PDF, PNG), in that order
  std::string note;                  // one line on what failed; empty when all went well
};

// Writes <page without .ps>.pdf and .png beside the page with Ghostscript (`gs` on the PATH,
// run with -dSAFER and the file names as single arguments, no shell), each within the time
// limit. A missing or failing Ghostscript, or a missing page, leaves only the note.
PageConversion convert_page(const std::string& page_path,
                            std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace korva
