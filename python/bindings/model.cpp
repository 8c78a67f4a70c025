// korva.Model (a deck read once), its simulate(), korva.run() and the unit conversions.
#include <pybind11/functional.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "common.h"

namespace korva::python {
namespace {

// Applies the overrides that were given and leaves the rest as the deck has them. Each with_ call
// returns a new model that replaces m, so the caller's model stays as it was and can be run again
// with other values. Both simulate and run pass through here before the azimuth arguments are
// applied.
api::Model adjusted(const api::Model& model, std::optional<std::pair<double, double>> psi,
                    std::optional<double> steps, std::optional<double> wavelength, std::optional<double> energy,
                    std::optional<double> incident) {
  // Both set the same line, so one call may give only one of them. Without this test the two steps
  // at the end would both be applied, the energy on top of the wavelength, with no word to the
  // user.
  if (wavelength && energy) throw api::ValueError("give the wavelength or the energy, not both");
  api::Model m = model;
  if (incident) m = m.with_incident(*incident);
  if (psi) m = m.with_psi_range(psi->first, psi->second);
  if (steps) m = m.with_steps_per_degree(*steps);
  if (wavelength) m = m.with_wavelength(*wavelength);
  if (energy) m = m.with_energy_kev(*energy);
  return m;
}

// Gathers only the options that need no interpretation. Polarisation, analyser and channel are not
// among them: the callers pass the returned object to set_polarisation before they start the run.
api::SimulateOptions options_of(int threads, const std::string& measured, bool write_files,
                                const std::string& report_path, double max_search) {
  api::SimulateOptions o;
  o.threads = threads;
  o.measured = measured;
  o.write_files = write_files;
  o.report_path = report_path;
  o.max_search_triples = max_search;
  return o;
}

// A model with an error returns early with its problem text, so the reflection, wavelength and psi
// range are asked only of a deck that was read.
std::string repr(const api::Model& m) {
  if (!m.ok()) return "<korva.Model with an error: " + m.problem() + ">";
  const std::array<int, 3> h = m.primary();
  const std::array<double, 2> psi = m.psi_range();
  char text[400];
  // With the title cut to 80 chars, three integers of at most 11 characters and four %.6g numbers
  // of at most 13, the text stays well below the 400 of the buffer. Should the format grow,
  // snprintf still ends the text within the buffer, cutting it short. The temporary string behind
  // c_str() lives until the call is over.
  std::snprintf(text, sizeof text, "<korva.Model \"%s\": primary %d %d %d, %.6g A, psi %.6g .. %.6g deg, %.6g steps/deg>",
                m.title().substr(0, 80).c_str(), h[0], h[1], h[2], m.wavelength(), psi[0], psi[1],
                m.steps_per_degree());
  return text;
}

// The run arguments of the beam's polarisation and of the azimuth frame, as simulate and run
// document them.
const std::string kPolarisationAndFrameDoc = R"(polarisation : str, float or tuple of float, optional
    The incident polarisation in place of the deck's: 'sigma' (normal to the primary's
    scattering plane), 'pi', 'unpolarised', 'circular', a linear angle in degrees from sigma
    towards pi, or the Stokes parameters (P1, P2, P3). Default: unpolarised for a tube, the
    radiation line's for synchrotron radiation.
analyser : str, float or tuple of float, optional
    A polarisation analyser: 'sigma' or 'pi', eta in degrees (its scattering plane's normal
    from sigma' towards pi', Bragg angle 45 degrees), (eta, bragg_angle) or 'ETA,d=SPACING'
    (its reflection's spacing in Angstrom).
channel : str, optional
    One channel, incident-outgoing: 'sigma-sigma', 'sigma-pi', 'pi-sigma' or 'pi-pi' (weighted
    by the incident beam's share of that polarisation; not with analyser).
reference : tuple of float, optional
    (H, K, L) of the azimuthal reference: psi = 0 where the beams' component perpendicular to
    h points along that of the reference (You 1999, as diffcalc and hkl count it); default:
    the deck's reference= word, else the frame of the measured scan's file (SPEC #G0: its
    reference, sense and offset), else the built-in rule (see the docs page on where psi = 0
    is). Simulation.frame_source says which.
psi_sense : int, optional
    1: psi grows with a right-handed rotation of the crystal about h; -1: the other way (as
    SPEC's fourc and psic count). Default: the deck's psi-sense=, else the file's, else 1.
psi_offset : float, optional
    Degrees added to every psi, -360 .. 360 (default: the deck's psi-offset=, else 0).)";

// A std::string and not a plain literal, because the shared polarisation and frame text is joined
// in when the extension is loaded. Such constants are initialised from top to bottom within a
// source file, so kPolarisationAndFrameDoc must stay defined above this one and above kRunDoc.
const std::string kSimulateDoc = R"(Runs the model and returns a Simulation.

Nothing is written to disk unless asked. The GIL is released while the run computes.

Parameters
----------
psi : tuple of float, optional
    (from, to): the psi range in degrees (the deck's when not given).
steps_per_degree : float, optional
    Scan steps per degree (the deck's when not given).
wavelength : float, optional
    The synchrotron line in Angstrom (synchrotron decks only; not with energy_kev).
energy_kev : float, optional
    The synchrotron line as a photon energy in keV (synchrotron decks only). A wavelength or
    energy keeps the deck's source of f', f'': the word xraylib takes them anew.
threads : int, default 0
    Threads of the run; 0 for every core (at most 4 per core, more are capped).
measured : str, default ""
    "FILE[#SELECTOR]" read in place of the deck's measured scan.
write_files : bool, default False
    Write the page (.ps) and the calculated scan (.cal) as the deck names them.
report_path : str, default ""
    Write the report there too.
max_search : float
    The most index triples the event search may go through.
progress : callable, optional
    Called often with a dict (pass, passes, events, search, scan); when it returns False the
    run stops (status "stopped", no files left behind). It must return True, False or None
    (else TypeError).
incident : float, optional
    The incident intensity I0 in counts per mm^2 and second, used when no reference
    reflection gives one (default: the deck's incident=, else 2.0E7 for a tube or explicit
    wavelengths and 1.0E8 for synchrotron radiation).
)" + kPolarisationAndFrameDoc + R"(
Returns
-------
Simulation
    The events, the scans and the report of the run.

Raises
------
korva.RunError
    The run ended early with an error (message, report, exit_code).
korva.ValueError
    An impossible value was given.)";

// Takes in the same shared block as kSimulateDoc, so an edit there shows in both help texts. The
// parameters above the block are written out separately in each and have to be changed twice.
const std::string kRunDoc = R"(Runs a deck file as the command line does and returns the Simulation.

Nothing is written unless asked. The same as Model.from_deck(path).simulate(...).

Parameters
----------
path : str
    The deck file; its file names are taken in its folder.
psi : tuple of float, optional
    (from, to): the psi range in degrees (the deck's when not given).
steps_per_degree : float, optional
    Scan steps per degree (the deck's when not given).
wavelength : float, optional
    The synchrotron line in Angstrom (synchrotron decks only; not with energy_kev).
energy_kev : float, optional
    The synchrotron line as a photon energy in keV (synchrotron decks only).
threads : int, default 0
    Threads of the run; 0 for every core.
measured : str, default ""
    "FILE[#SELECTOR]" read in place of the deck's measured scan.
write_files : bool, default False
    Write the page (.ps) and the calculated scan (.cal) as the deck names them.
report_path : str, default ""
    Write the report there too.
max_search : float
    The most index triples the event search may go through (the command line's --max-search).
progress : callable, optional
    As for :meth:`Model.simulate`.
incident : float, optional
    The incident intensity I0 in counts per mm^2 and second, used without reference reflections.
)" + kPolarisationAndFrameDoc + R"(
Returns
-------
Simulation
    The events, the scans and the report of the run.

Raises
------
korva.DeckError
    The deck cannot be opened or read (the program's message).
korva.RunError
    The run ended early (a primary reflection out of reach, a measured scan that cannot be
    read); the report has the message too.)";

// Nothing is joined in here, so a plain literal is enough. The defaults it states, such as 50
// steps per degree, (-180, 180) and 0.05, are repeated by hand from the py::arg list of from_cif;
// a change to one needs the same change to the other.
const char* const kFromCifDoc = R"(A deck made from a CIF as `korva from-cif` makes it.

Parameters
----------
path : str
    The CIF file.
hkl : tuple of int
    The primary reflection (h, k, l).
radiation : str, default "Cu"
    Cu, Mo, Ag, a wavelength in Angstrom or sync:LAMBDA:AMONO:H,K,L:FMONO.
psi : tuple of float, default (-180, 180)
    (from, to), degrees.
steps_per_degree : float, default 50
    Scan steps per degree.
threshold : float, optional
    Counts per second of a listed event; when not given, relative_threshold.
block : str, default ""
    The CIF data block; the first with atom sites when empty.
folder : str, default ""
    Where the deck's file names are taken (the CIF's folder when empty).
dispersion : str, default ""
    'xraylib', 'tables' or 'none'; default: tables for a tube, xraylib otherwise.
relative_threshold : float, default 0.05
    A fraction of the strongest event in the psi range (which the run finds).

Returns
-------
Model
    The deck made from the CIF.

Raises
------
korva.CifError
    The CIF cannot be read or turned into a deck.)";

}  // namespace

// Binds no constructor: Python gets a Model from the static functions or from a call that returns
// one. The properties are read-only, which keeps the promise that a Model never changes. The
// module calls this after add_simulation and before add_model_changes, so Simulation is already
// known when the signature of simulate is written, and Model when that of _model_with is.
void add_model(py::module_& m) {
  py::class_<api::Model>(m, "Model", R"(An input deck read once; simulate() runs it.

A Model never changes; copies share the read deck. Make one with :meth:`from_deck`,
:meth:`from_text` or :meth:`from_cif`.)")
      .def_static("from_deck", &api::Model::from_deck, py::arg("path"), R"(Reads a deck file.

Parameters
----------
path : str
    The deck file; its file names are taken in its folder.

Returns
-------
Model
    The deck read.

Raises
------
korva.DeckError
    The file cannot be opened or the deck does not read (the message names the line).)")
      .def_static("from_text", &api::Model::from_text, py::arg("text"), py::arg("folder") = "",
                  R"(Reads a deck held as text.

Parameters
----------
text : str
    The deck, one line per line.
folder : str, default ""
    Where the deck's file names are taken.

Returns
-------
Model
    The deck read.

Raises
------
korva.DeckError
    The deck does not read (the message names the line).)")
      .def_static(
          "from_cif",
          [](const std::string& path, std::array<int, 3> hkl, const std::string& radiation,
             std::pair<double, double> psi, double steps_per_degree, std::optional<double> threshold,
             const std::string& block, const std::string& folder, const std::string& dispersion,
             double relative_threshold) {
            // Copies the keywords into CifOptions one by one, splitting the psi pair into its two
            // ends. A new keyword needs a parameter in the lambda, a py::arg at the same position
            // and an assignment here, since pybind11 matches the names to the parameters by order.
            api::CifOptions o;
            o.hkl = hkl;
            o.radiation = radiation;
            o.psi_from = psi.first;
            o.psi_to = psi.second;
            o.steps_per_degree = steps_per_degree;
            // Stays empty when the caller gives no threshold, so that absence can be told from a
            // value of 0. The relative threshold is passed along in either case, with 0.05 as its
            // default.
            o.threshold = threshold;
            o.relative_threshold = relative_threshold;
            o.block = block;
            o.dispersion = dispersion;
            // The folder goes beside the options and not inside them; it is the empty string when
            // the caller names none.
            return api::Model::from_cif(path, o, folder);
          },
          py::arg("path"), py::kw_only(), py::arg("hkl"), py::arg("radiation") = "Cu",
          py::arg("psi") = std::pair<double, double>(-180.0, 180.0), py::arg("steps_per_degree") = 50.0,
          py::arg("threshold") = py::none(), py::arg("block") = "", py::arg("folder") = "", py::arg("dispersion") = "",
          py::arg("relative_threshold") = 0.05, kFromCifDoc)
      .def_property_readonly("text", &api::Model::text, "the deck text")
      .def_property_readonly("path", &api::Model::path, "the deck file, empty for a text")
      .def_property_readonly("title", &api::Model::title, "the deck's title line")
      .def_property_readonly("primary", &api::Model::primary, "the primary reflection (h, k, l)")
      .def_property_readonly("wavelength", &api::Model::wavelength, "the first wavelength, Angstrom")
      .def_property_readonly("psi_range", &api::Model::psi_range, "psi range, degrees")
      .def_property_readonly("steps_per_degree", &api::Model::steps_per_degree, "scan steps per degree")
      .def_property_readonly("echo", &api::Model::echo, "what the report shows of the deck")
      .def_property_readonly("warnings", &api::Model::warnings, "what reading the deck warns of")
      .def_property_readonly("incident", &api::Model::incident_used,
                             "the incident intensity I0 a run uses without reference reflections, counts per mm^2 "
                             "and second (the deck's incident= or the radiation's default)")
      .def("__repr__", &repr)
      .def(
          "simulate",
          [](const api::Model& model, std::optional<std::pair<double, double>> psi, std::optional<double> steps,
             std::optional<double> wavelength, std::optional<double> energy_kev, int threads,
             const std::string& measured, bool write_files, const std::string& report_path, double max_search,
             py::object progress, std::optional<double> incident, py::object polarisation, py::object analyser,
             py::object channel, std::optional<std::array<double, 3>> reference, std::optional<int> psi_sense,
             std::optional<double> psi_offset) {
            // The overrides go first into a copy and the azimuth frame is then applied to that
            // copy, so the Python object behind model is not altered. An impossible value throws
            // here, before a run has started.
            const api::Model m =
                with_azimuth_args(adjusted(model, psi, steps, wavelength, energy_kev, incident), reference, psi_sense, psi_offset);
            api::SimulateOptions o = options_of(threads, measured, write_files, report_path, max_search);
            // These three arrive as plain Python objects because each may be a string, a number or
            // a tuple, depending on the caller. They are read into o while the GIL is still held,
            // and before the run, which takes its options from o.
            set_polarisation(o, polarisation, analyser, channel);
            // The three azimuth arguments are the same ones that with_azimuth_args received above.
            // They are handed on unchanged, None included, together with the finished Simulation,
            // so the two calls have to be kept in step when one of the arguments changes.
            return with_option_source(simulate_released(m, o, progress), reference, psi_sense, psi_offset);
          },
          py::kw_only(), py::arg("psi") = py::none(), py::arg("steps_per_degree") = py::none(),
          py::arg("wavelength") = py::none(), py::arg("energy_kev") = py::none(), py::arg("threads") = 0,
          py::arg("measured") = "", py::arg("write_files") = false, py::arg("report_path") = "",
          py::arg("max_search") = korva::kDefaultMaxSearchTriples, py::arg("progress") = py::none(),
          py::arg("incident") = py::none(), py::arg("polarisation") = py::none(), py::arg("analyser") = py::none(),
          py::arg("channel") = py::none(), py::arg("reference") = py::none(), py::arg("psi_sense") = py::none(),
          py::arg("psi_offset") = py::none(), kSimulateDoc.c_str());

  // Follows the same steps as Model.simulate, with the deck read first in place of an existing
  // Model. The body and the keyword list are written out again here, so an option added to one has
  // to be added to the other, or the two calls drift apart. Only path may be given by position.
  m.def(
      "run",
      [](const std::string& path, std::optional<std::pair<double, double>> psi, std::optional<double> steps,
         std::optional<double> wavelength, std::optional<double> energy_kev, int threads, const std::string& measured,
         bool write_files, const std::string& report_path, double max_search, py::object progress,
         std::optional<double> incident, py::object polarisation, py::object analyser, py::object channel,
         std::optional<std::array<double, 3>> reference, std::optional<int> psi_sense,
         std::optional<double> psi_offset) {
        // The deck is read before adjusted looks at the overrides, because an argument is
        // evaluated before the function body runs. With an unreadable deck and both wavelength and
        // energy_kev given, the user therefore sees the deck's error and not the one about the
        // pair. The Model read here is a temporary; m is a separate value and outlives it.
        const api::Model m = with_azimuth_args(adjusted(api::Model::from_deck(path), psi, steps, wavelength, energy_kev, incident),
                                               reference, psi_sense, psi_offset);
        api::SimulateOptions o = options_of(threads, measured, write_files, report_path, max_search);
        // Works on o in place, so it has to stand between options_of and the run; after the run it
        // would have no effect.
        set_polarisation(o, polarisation, analyser, channel);
        return with_option_source(simulate_released(m, o, progress), reference, psi_sense, psi_offset);
      },
      py::arg("path"), py::kw_only(), py::arg("psi") = py::none(), py::arg("steps_per_degree") = py::none(),
      py::arg("wavelength") = py::none(), py::arg("energy_kev") = py::none(), py::arg("threads") = 0,
      py::arg("measured") = "", py::arg("write_files") = false, py::arg("report_path") = "",
      py::arg("max_search") = korva::kDefaultMaxSearchTriples, py::arg("progress") = py::none(),
      py::arg("incident") = py::none(), py::arg("polarisation") = py::none(), py::arg("analyser") = py::none(),
      py::arg("channel") = py::none(), py::arg("reference") = py::none(), py::arg("psi_sense") = py::none(),
      py::arg("psi_offset") = py::none(), kRunDoc.c_str());
  // Bound straight to the library function, with no checks of its own in the binding. Energy and
  // wavelength are inversely proportional, with a product of about 12.398 keV Angstrom: 8 keV
  // gives about 1.55 Angstrom. An energy of 0 thus has no wavelength, which is why it is refused.
  m.def("kev_to_angstrom", &api::kev_to_angstrom, py::arg("kev"), R"(Wavelength of a photon energy.

Parameters
----------
kev : float
    Photon energy, keV (finite, above 0).

Returns
-------
float
    Wavelength, Angstrom.

Raises
------
korva.ValueError
    The energy is not finite or not above 0.)");
  // The inverse of kev_to_angstrom, through the same product: 1.54 Angstrom gives about 8.05 keV.
  m.def("angstrom_to_kev", &api::angstrom_to_kev, py::arg("angstrom"), R"(Photon energy of a wavelength.

Parameters
----------
angstrom : float
    Wavelength, Angstrom (finite, above 0).

Returns
-------
float
    Photon energy, keV.

Raises
------
korva.ValueError
    The wavelength is not finite or not above 0.)");
}

}  // namespace korva::python
