// The PostScript page of a run as PDF and PNG, made by Ghostscript running as a child process.
#pragma once
#include <atomic>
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
// limit and each written whole (textio/atomic_file.h). A missing or failing Ghostscript, a
// missing page or a stop (the flag set) leaves the note, and no older PDF or PNG of that name
// that was not made anew: the files of a name never disagree.
PageConversion convert_page(const std::string& page_path, std::chrono::seconds limit = std::chrono::seconds(60),
                            const std::atomic<bool>* stop = nullptr);

// Removes the PDF and PNG of the page's name (plain files only): for a page written anew without them.
void remove_page_conversions(const std::string& page_path);

}  // namespace korva
