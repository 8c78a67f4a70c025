// The gain and loss of one event over its width and at its peak, from Ikorva or Iaufhe.
#pragma once

namespace korva {

// An event's gain or loss over its width (counts/s deg): the block factor squared N_b^2 times
// Ikorva or Iaufhe.
inline float integrated_event_intensity(float nb2, float intensity) { return nb2 * intensity; }

// The peak (counts/s) of an event's gain or loss from its integral (counts/s deg) and its full
// width at half maximum (degrees). An event without a width (0, or not a number) gives its
// integral: a zero width would make the peak infinite.
inline float event_peak(float integrated, float fwhm_deg) {
  return fwhm_deg > 0 ? integrated / fwhm_deg : integrated;
}

}  // namespace korva
