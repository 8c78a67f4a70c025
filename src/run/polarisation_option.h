// The polarisation options of a run or a map: the incident polarisation, an analyser or one
// channel, read from their texts in one place and applied to the deck's beam.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "crystal/polarisation_channels.h"
#include "engine/beam.h"

namespace korva {

// An analyser as asked for: eta (degrees) and either its Bragg angle (degrees) or the spacing
// (Angstrom) of its reflection, whose Bragg angle follows from each wavelength.
struct AnalyserRequest {
  double eta_deg = 0;
  std::optional<double> theta_deg;  // none with a spacing
  std::optional<double> d_spacing;  // Angstrom
};

struct PolarisationRequest {
  std::optional<Stokes> incident;  // none: the deck's
  std::optional<AnalyserRequest> analyser;
  std::optional<Channel> channel;
  bool empty() const { return !incident && !analyser && !channel; }
};

// The request read from the texts of the three options (an empty text: not given).
// polarisation: sigma, pi, unpolarised (unpolarized), circular (P3 = +1; circular- for -1), a
// linear angle in degrees from sigma towards pi, or P1,P2,P3 with P1^2 + P2^2 + P3^2 <= 1.
// analyser: sigma (eta 0), pi (eta 90), ETA, ETA,THETA (degrees) or ETA,d=SPACING (Angstrom);
// without a Bragg angle or spacing the analyser reflects at 45 degrees.
// channel: sigma-sigma, sigma-pi, pi-sigma, pi-pi (incident-outgoing, primes allowed).
// The message names the option, the value and what was expected; empty when all read.
PolarisationRequest read_polarisation_request(std::string_view polarisation, std::string_view analyser,
                                              std::string_view channel, std::string& problem);

// The beam with the request applied: pol gets P1 and the set-up is set, unless the request
// asks for nothing beyond the deck's own polarisation ratio (the run is then today's; except
// for pi on a beam of radiation kind 2, whose primary then gets the pi factor). False
// with the message when the analyser's reflection cannot be reached at the beam's wavelength.
bool apply_polarisation(Beam& beam, const PolarisationRequest& request, std::string& problem);

// The set-up a beam sees: the one applied, else the deck's polarisation ratio as P1.
PolarisationSetup effective_setup(const Beam& beam);

// One line on the set-up for the report and the map page.
std::string setup_text(const PolarisationSetup& setup);

// A short text of the request for the map page's beam line: the incident state ("sigma", "P
// (0.95, 0, 0)", the deck's when not asked for), the analyser and the channel.
std::string request_brief(const PolarisationRequest& request, const Beam& deck);

// The channel's name as the options take it (sigma-pi, ...).
std::string channel_name(Channel c);

}  // namespace korva
