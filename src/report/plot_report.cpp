// Report lines left by drawing the plot page.
#include "report/plot_report.h"

#include "textio/write.h"

namespace korva {

void write_plot_messages(std::span<const plot::PlotMessage> messages, textio::OutputUnit& out) {
  static const textio::Layout too_large(R"("the number is to large")");
  for (plot::PlotMessage message : messages) {
    switch (message) {
      case plot::PlotMessage::NumberTooLarge:
        textio::write(out, too_large, {});
        break;
    }
  }
}

}  // namespace korva
