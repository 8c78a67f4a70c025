// korva from-cif: writes an input deck from a CIF file (options, help and messages here;
// the converting is done by the cif layer).
#include "from_cif_command.h"

#include <iostream>

#ifdef KORVA_HAVE_CIF

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "cif/cif_error.h"
#include "cif/from_cif.h"

namespace {

const char* const kHelp =
    "usage: korva from-cif FILE.cif --hkl H K L [options]\n"
    "\n"
    "Writes an input deck for the Renninger scan of reflection H K L of the crystal in\n"
    "FILE.cif: cell, space group, atoms with site factors and temperature factors, and\n"
    "every other value of the deck set to a default that you may edit afterwards.\n"
    "Then run it with: korva DECK\n"
    "\n"
    "  --hkl H K L        the primary reflection (required), in the CIF's cell\n"
    "                     example: --hkl 2 2 2\n"
    "  --radiation R      Cu, Mo or Ag (tube, K-alpha1 and K-alpha2), a wavelength in\n"
    "                     Angstrom (one line, relative width 0.0003), or synchrotron\n"
    "                     radiation sync:LAMBDA:AMONO:H,K,L:FMONO (wavelength, cell\n"
    "                     edge, reflection and structure factor of the monochromator)\n"
    "                     default: Cu        example: --radiation sync:0.5612:5.43:1,1,1:58.19\n"
    "  --psi FROM TO      psi range in degrees, within -180..180 (synchrotron: also\n"
    "                     0..360)   default: -180 180 (the whole turn)\n"
    "                     example: --psi -10 10\n"
    "  --steps N          scan steps per degree    default: 50      example: --steps 100\n"
    "  --threshold X      events stronger than X counts per second are listed\n"
    "                     (at most 600 per wavelength)     default: 1   example: --threshold 10\n"
    "  --block NAME       the CIF's data block     default: the first block with atom sites\n"
    "                     example: --block yig\n"
    "  -o DECK            the deck to write        default: FILE.inp beside the CIF\n"
    "                     example: -o /tmp/si222.inp\n"
    "  --help             this text\n"
    "\n"
    "The page of the run is named after the deck (DECK with the extension .ps).\n"
    "Notes on what was decided (space group as a table entry or as explicit operators,\n"
    "a moved origin, ions taken as neutral atoms) go to standard error.\n"
    "\n"
    "Exit status: 0 the deck was written; 2 it was not (the message names the CIF file,\n"
    "its data block and the item at fault, or the option).\n";

int usage_error(const std::string& message) {
  std::cerr << "korva from-cif: " << message << "\n(see korva from-cif --help)\n";
  return 2;
}

std::optional<double> number_of(std::string_view s) {
  const std::string text(s);
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int> index_of(std::string_view s) {
  const std::optional<double> v = number_of(s);
  if (!v || *v != std::trunc(*v) || std::fabs(*v) > 999) return std::nullopt;
  return static_cast<int>(*v);
}

// Parses the arguments into the request; returns -1 to go on, else the exit status.
int parse(int argc, char** argv, korva::cif::FromCifRequest& r) {
  bool have_hkl = false;
  auto values = [&](int i, int n) { return i + n < argc; };  // n values follow argument i
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--hkl") {
      if (!values(i, 3)) return usage_error("--hkl needs three indices H K L");
      for (int k = 0; k < 3; ++k) {
        const auto v = index_of(argv[i + 1 + k]);
        if (!v) return usage_error("--hkl needs three whole numbers, not '" + std::string(argv[i + 1 + k]) + "'");
        r.settings.hkl[k] = *v;
      }
      i += 3;
      have_hkl = true;
    } else if (arg == "--radiation") {
      if (!values(i, 1)) return usage_error("--radiation needs a value");
      const auto rad = korva::cif::parse_radiation(argv[++i]);
      if (!rad)
        return usage_error("--radiation must be Cu, Mo, Ag, a wavelength or sync:LAMBDA:AMONO:H,K,L:FMONO, not '" +
                           std::string(argv[i]) + "'");
      r.settings.radiation = *rad;
    } else if (arg == "--psi") {
      if (!values(i, 2)) return usage_error("--psi needs two angles FROM TO");
      const auto from = number_of(argv[i + 1]), to = number_of(argv[i + 2]);
      if (!from || !to || !(*from < *to)) return usage_error("--psi needs two angles FROM TO with FROM below TO");
      r.settings.psi_from = *from;
      r.settings.psi_to = *to;
      i += 2;
    } else if (arg == "--steps") {
      if (!values(i, 1)) return usage_error("--steps needs a number");
      const auto v = number_of(argv[++i]);
      if (!v || !(*v > 0)) return usage_error("--steps needs a number of steps per degree above 0");
      r.settings.steps_per_degree = *v;
    } else if (arg == "--threshold") {
      if (!values(i, 1)) return usage_error("--threshold needs a number");
      const auto v = number_of(argv[++i]);
      if (!v || !(*v >= 0)) return usage_error("--threshold needs a number of counts per second, 0 or more");
      r.settings.threshold = *v;
    } else if (arg == "--block") {
      if (!values(i, 1)) return usage_error("--block needs a name");
      r.block = argv[++i];
    } else if (arg == "-o" || arg == "--output") {
      if (!values(i, 1)) return usage_error("-o needs a file name");
      r.deck_path = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option '" + std::string(arg) + "'");
    } else if (r.cif_path.empty()) {
      r.cif_path = arg;
    } else {
      return usage_error("one CIF file only ('" + std::string(arg) + "' is a second)");
    }
  }
  if (r.cif_path.empty()) return usage_error("no CIF file given");
  if (!have_hkl) return usage_error("--hkl H K L is required");
  // The tube's psi range (the CAD4's); synchrotron radiation may also turn 0..360.
  const auto& s = r.settings;
  const bool in_half = s.psi_from >= -180 && s.psi_to <= 180;
  const bool in_full = s.psi_from >= 0 && s.psi_to <= 360;
  if (!in_half && !(s.radiation.synchrotron && in_full))
    return usage_error(s.radiation.synchrotron ? "--psi must lie within -180..180 or 0..360"
                                               : "--psi must lie within -180..180 for this radiation");
  return -1;
}

}  // namespace

int from_cif_command(int argc, char** argv) {
  korva::cif::FromCifRequest request;
  if (const int code = parse(argc, argv, request); code >= 0) return code;
  try {
    const korva::cif::FromCifResult result = korva::cif::from_cif(request);
    for (const std::string& n : result.notes) std::cerr << "korva from-cif: note: " << n << '\n';
    for (const std::string& w : result.warnings) std::cerr << "korva from-cif: warning: " << w << '\n';
    std::cout << "deck written: " << result.deck_path << '\n';
    return 0;
  } catch (const korva::cif::CifError& e) {
    std::cerr << "korva from-cif: " << e.line() << '\n';
    return 2;
  }
}

#else  // built without gemmi

int from_cif_command(int, char**) {
  std::cerr << "korva from-cif: not available in this build (gemmi was not found)\n";
  return 2;
}

#endif
