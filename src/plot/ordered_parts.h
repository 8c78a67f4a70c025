// Parts of a page drawn on several threads and written in their order, each as soon as it can be.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

#include "textio/units.h"

namespace korva::plot {

// Draws one part into the room of a slot and returns its text (valid until the slot is used
// again).
using DrawPart = std::function<std::string_view(std::size_t part, std::size_t slot)>;

// Draws parts 0 .. count-1 on `threads` threads (0: hardware concurrency), handed out in
// ascending order, and writes their texts to `out` in the order of the parts: whichever thread
// finishes the next part to be written writes it and every finished part after it, while the
// others go on drawing. Part p is drawn in slot p % slots once part p - slots has been written,
// so the caller's room of `slots` slots (at least 1) is used over and over and the page is never
// held whole. The text written is the same for any number of threads.
void write_parts_in_order(textio::OutputUnit& out, std::size_t count, std::size_t slots, int threads,
                          const DrawPart& draw);

}  // namespace korva::plot
