// Report lines left by drawing the plot page.
#pragma once
#include <span>

#include "plot/plotter.h"
#include "textio/units.h"

namespace korva {

// Writes each message of the page to the print output, in the order the page raised them.
void write_plot_messages(std::span<const plot::PlotMessage> messages, textio::OutputUnit& out);

}  // namespace korva
