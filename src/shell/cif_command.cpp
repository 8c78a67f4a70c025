// The Open CIF command: a deck written from a CIF by the converter, then a Start with it.
#include <filesystem>

#include "shell/shell.h"

#if KORVA_HAVE_CIF
#include "cif/cif_error.h"
#include "cif/from_cif.h"
#endif

namespace korva::shell {

namespace {
// Carries the Open CIF command from the dialog to a started run: the choices become a converter
// request, from_cif writes the deck, and the deck is opened and started. A step that fails or is
// declined ends the command before the next. Without KORVA_HAVE_CIF the same method only shows an
// error.
constexpr const char* kOpenCifTitle = "Open CIF";
}

#if KORVA_HAVE_CIF

void Shell::open_cif() {
  const std::optional<CifChoice> choice = kit_.choose_cif();
  if (!choice) return;
  const std::optional<cif::RadiationChoice> radiation = cif::parse_radiation(choice->radiation);
  if (!radiation) {
    error(kOpenCifTitle, "the radiation \"" + choice->radiation +
                             "\" is none of Cu, Mo, Ag, a wavelength in Angstrom, sync:LAMBDA:AMONO:H,K,L:FMONO");
    return;
  }
  cif::FromCifRequest request;
  request.cif_path = choice->cif_path;
  request.settings.hkl = choice->hkl;
  request.settings.radiation = *radiation;
  request.settings.psi_from = choice->psi_from;
  request.settings.psi_to = choice->psi_to;
  request.settings.steps_per_degree = choice->steps_per_degree;
  // A threshold of 0 stands for the dialog's "5 % of the strongest event", so the request then
  // keeps its own default settings.
  if (choice->threshold > 0) {
    request.settings.threshold = choice->threshold;
    request.settings.relative_threshold = false;
  }
  switch (choice->dispersion) {
    case CifChoice::Dispersion::Automatic: request.settings.dispersion = cif::DispersionSource::Automatic; break;
    case CifChoice::Dispersion::Xraylib: request.settings.dispersion = cif::DispersionSource::Xraylib; break;
    case CifChoice::Dispersion::Tables: request.settings.dispersion = cif::DispersionSource::Tables; break;
  }
  const std::string deck = cif::default_deck_path(choice->cif_path);
  std::error_code ec;
  // The deck's path is worked out before the conversion so that the user can still refuse to
  // replace it. The error_code form of exists does not throw when the path cannot be examined.
  if (std::filesystem::exists(deck, ec) && !kit_.ask(kOpenCifTitle, deck + " exists. Replace it?")) return;
  cif::FromCifResult made;
  try {
    made = cif::from_cif(request);
  } catch (const cif::CifError& e) {
    error(kOpenCifTitle, "cannot make a deck from " + choice->cif_path + ":\n" + e.line());
    return;
  } catch (const std::exception& e) {
    error(kOpenCifTitle, "cannot make a deck from " + choice->cif_path + ":\n" + e.what());
    return;
  }
  // Warnings do not stop the command; they are shown before the deck is opened.
  if (!made.warnings.empty()) {
    std::string text = "Deck written: " + made.deck_path + "\n";
    for (const std::string& w : made.warnings) text += "\nwarning: " + w;
    kit_.show_note(NoteKind::Information, kOpenCifTitle, text);
  }
  if (open_deck(made.deck_path)) start_korva(made.deck_path);
}

#else

void Shell::open_cif() {
  error(kOpenCifTitle, "this build has no CIF converter (gemmi was not found when it was built)");
}

#endif

}  // namespace korva::shell
