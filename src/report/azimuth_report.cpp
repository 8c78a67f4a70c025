// Report lines of the azimuth frame: the reference, the sense and the offset of psi.
#include "report/azimuth_report.h"

#include <cstdio>

namespace korva {

namespace {

// Zero counts as positive and gives "+1". write_azimuth_frame splits at the same point, c.sense <
// 0, so the number and the handedness printed after it agree.
std::string sense_text(int sense) { return sense < 0 ? "-1" : "+1"; }

}  // namespace

void write_azimuth_frame(const AzimuthChoice& c, bool has_matrix, textio::OutputUnit& out) {
  std::string text = "\n\n Azimuth frame of psi:\n";
  if (c.reference)
    text += "   reference n : " + reference_text(*c.reference) +
            "   (psi = 0 where the beams' component perpendicular to h points along that of n)\n";
  else
    text += "   reference n : none: the built-in reference direction of each pass"
            " (psi = 0 where the beams point along minus it)\n";
  text += "   psi sense   : " + sense_text(c.sense) +
          (c.sense < 0 ? "   (psi grows with a left-handed rotation of the crystal about h)\n"
                       : "   (psi grows with a right-handed rotation of the crystal about h)\n");
  char offset[64];
  // Three decimals: an offset of 12.34567 prints as 12.346. snprintf stops at the size of the
  // buffer and still ends the text with a null.
  std::snprintf(offset, sizeof offset, "%.3f", c.offset);
  text += std::string("   psi offset  : ") + offset + " degrees (added to every psi)\n";
  // Needs both conditions, because the sentence speaks of a reference that sets psi = 0.
  if (c.reference && has_matrix) text += "   The orientation matrix does not shift psi: the reference sets psi = 0.\n";
  out.put(text);
}

}  // namespace korva
