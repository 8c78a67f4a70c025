// The polarisation options of `korva` and `korva map`: one set of texts and help, read by
// run/polarisation_option.h.
#include "polarisation_options.h"

namespace korva {

// Binds the three polarisation options to the caller's strings, so that different commands show
// one wording. The texts are stored as typed, with no check at parsing, and an option that is not
// given leaves its string empty.
void add_polarisation_options(CLI::App& app, PolarisationTexts& texts) {
  // CLI11 keeps a reference to each string and fills it while parsing, so texts must outlive the
  // parse and be read only after it.
  app.add_option("--polarisation", texts.polarisation,
                 "the incident polarisation in place of the deck's: sigma (normal to the primary's scattering "
                 "plane), pi (in it), unpolarised, circular, a linear angle in degrees from sigma towards pi, or "
                 "Stokes parameters P1,P2,P3 (default: unpolarised for a tube or explicit wavelengths, the "
                 "radiation line's for synchrotron radiation)");
  app.add_option("--analyser", texts.analyser,
                 "a polarisation analyser: sigma or pi (the channel at a Bragg angle of 45 degrees), ETA (degrees "
                 "of its scattering plane's normal from sigma' towards pi'), ETA,THETA (with its Bragg angle) or "
                 "ETA,d=SPACING (its reflection's spacing in Angstrom)");
  app.add_option("--channel", texts.channel,
                 "compute one polarisation channel, incident-outgoing: sigma-sigma, sigma-pi, pi-sigma or pi-pi "
                 "(weighted by the incident beam's share of that polarisation)");
}

}  // namespace korva
