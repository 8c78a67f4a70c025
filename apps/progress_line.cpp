// The progress line of a run on a terminal's standard error.
#include "progress_line.h"

#include <cmath>

// Keeps one line of a stream up to date during a run and blanks it out at the end. update limits
// how often the line is written and records its width in shown_, which tells erase how much to
// clear; both do nothing when disabled.
ProgressLine::ProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

ProgressLine::~ProgressLine() { erase(); }

std::string ProgressLine::text(const korva::api::Progress& p, double seconds) {
  char line[160];
  const int search = static_cast<int>(std::floor(100 * p.search));
  const int scan = static_cast<int>(std::floor(100 * p.scan));
  std::snprintf(line, sizeof line, "korva: pass %d of %d, %lld events, search %d %%, scan %d %%, %.1f s",
                p.pass, p.passes, static_cast<long long>(p.events), search, scan, seconds);
  return line;
}

void ProgressLine::update(const korva::api::Progress& p) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  std::string line = text(p, std::chrono::duration<double>(now - start_).count());
  const std::size_t width = line.size();
  // Blanks cover the rest of a longer line: 60 characters after 64 get 4 blanks.
  if (width < shown_) line.append(shown_ - width, ' ');
  shown_ = width;
  std::fprintf(stream_, "\r%s", line.c_str());
  std::fflush(stream_);
}

void ProgressLine::erase() {
  // A width of 0 means nothing is on screen, so the destructor may follow an explicit erase
  // without writing again.
  if (!enabled_ || shown_ == 0) return;
  std::fprintf(stream_, "\r%s\r", std::string(shown_, ' ').c_str());
  std::fflush(stream_);
  shown_ = 0;
}
