// The default limit of the event search: index triples a run may go through before it stops.
#pragma once

namespace korva {

// About 300 CPU-seconds of search (under three minutes on two cores); memory does not grow with it.
inline constexpr double kDefaultMaxSearchTriples = 1.0e9;

}  // namespace korva
