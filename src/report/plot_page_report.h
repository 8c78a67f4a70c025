// Report lines before the plot page: the event-count summary, or the message that no page is drawn.
#pragma once
#include <cstdint>

#include "textio/units.h"

namespace korva {

// The number of events added to the calculated scan above 0.01 drumin (drumin in counts per
// second); the tube text names both K-alpha components (radkind 0).
void write_event_summary(textio::OutputUnit& out, std::int32_t radkind, float drumin, std::int32_t nadded);

// The message that no graphical output is produced.
void write_no_plot(textio::OutputUnit& out);

// The summary when the page is drawn (plot::page_is_drawn), else the no-plot message;
// returns whether the page is to be drawn.
bool write_summary_or_no_plot(textio::OutputUnit& out, std::int32_t radkind, float drumin, std::int32_t nadded,
                              float Imaxcalc, float Imincalc);

}  // namespace korva
