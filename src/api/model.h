// The crystal and experiment of one psi scan, read from a deck or made from a CIF.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korva {
struct DeckModel;
}

namespace korva::api {

// A deck, a CIF or a value that cannot be used; what() is the program's own message.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// The deck cannot be opened or does not read (what(): the report's message, with the line).
class DeckError : public Error {
public:
  using Error::Error;
};
// The CIF cannot be read or turned into a deck (what() names the file, block and item).
class CifError : public Error {
public:
  using Error::Error;
};
// A value given to the interface is impossible (a psi range that ends before it starts, ...).
class ValueError : public Error {
public:
  using Error::Error;
};

// What `korva from-cif` takes beside the CIF.
struct CifOptions {
  std::array<int, 3> hkl{};          // primary reflection (required)
  std::string radiation = "Cu";      // Cu, Mo, Ag, a wavelength in Angstrom, or sync:LAMBDA:AMONO:H,K,L:FMONO
  double psi_from = -180, psi_to = 180;  // degrees
  double steps_per_degree = 50;
  // The listing threshold: counts per second when given, else relative_threshold times the
  // strongest event in the psi range (the run finds it; the deck word relative).
  std::optional<double> threshold;
  double relative_threshold = 0.05;
  std::string block;                 // CIF data block; empty: the first with atom sites
  std::string page_name;             // deck item 2; empty: "<cif name>.ps"
  // Where f', f'' come from: "xraylib" (at the wavelength), "tables" (the built-in table of the
  // tube line, or of the nearest tube line for another wavelength), "none" (0); empty: the
  // tables for a tube, xraylib for synchrotron radiation and explicit wavelengths.
  std::string dispersion;
};

// A deck made from a CIF, with what the converter decided and warns about.
struct CifDeck {
  std::string text;
  std::vector<std::string> notes, warnings;
};

// The deck text `korva from-cif` writes for a CIF (nothing is written). Throws CifError, or
// ValueError for a radiation that cannot be read.
CifDeck deck_from_cif(const std::string& cif_path, const CifOptions& options);
// The same deck written to deck_path whole or not at all (a temporary file renamed over it).
CifDeck write_deck_from_cif(const std::string& cif_path, const CifOptions& options, const std::string& deck_path);

// An input deck read once: its lines, the run state they give and what reading them found.
// Copies are cheap and share the read state; a Model never changes once made.
class Model {
public:
  // Reads a deck file; relative file names inside it are taken in the deck's folder.
  // Throws DeckError when the file cannot be opened or the deck does not read.
  static Model from_deck(const std::string& path);
  // The same for a deck held as text, with the folder its file names are relative to.
  static Model from_text(const std::string& text, const std::string& folder = "");
  // A deck made from a CIF with the options of `korva from-cif`, placed in `folder` (the
  // CIF's folder when empty). Throws CifError or DeckError.
  static Model from_cif(const std::string& cif_path, const CifOptions& options, const std::string& folder = "");

  // Reading that does not throw: a deck with an error gives a Model whose run reports it
  // (the command line and the window use this, so the report shows the message).
  static Model read_file(const std::string& path);  // throws DeckError only when unopenable
  static Model read_text(const std::string& text, const std::string& folder = "");

  bool ok() const;               // every item read without an error
  std::string problem() const;   // the reading's message when !ok(), else empty
  std::string echo() const;      // the lines the report shows for the deck, in order

  const std::string& path() const;    // the deck file ("" for a text)
  const std::string& folder() const;  // where the deck's relative file names are taken
  std::string text() const;           // the deck, one line per line

  // What the deck says (valid when ok()).
  std::string title() const;
  std::array<int, 3> primary() const;
  double wavelength() const;      // Angstrom, the first line of the radiation
  bool synchrotron() const;
  std::array<double, 2> psi_range() const;  // degrees
  double steps_per_degree() const;
  std::string measured_scan() const;  // the measured-scan name of the deck, "" when none

  // A new model with one deck item rewritten (and read anew): psi range and steps (item 6),
  // wavelength (item 4, synchrotron decks only), divergences, radii and mosaic spread (item 5).
  // Throws ValueError for impossible values and DeckError when the result does not read.
  Model with_psi_range(double from, double to) const;
  Model with_steps_per_degree(double steps) const;
  Model with_wavelength(double angstrom) const;
  // The listing threshold of item 6: counts per second, or with `relative` a share of the
  // strongest event (the deck word relative); and the interference term on or off.
  Model with_threshold(double threshold, bool relative) const;
  Model with_interference(bool on) const;
  // The orientation matrix of item 11 (row by row), for a deck that has one.
  Model with_orientation(const std::array<double, 9>& ub) const;
  Model with_energy_kev(double kev) const;
  // The incident intensity I0 (counts per mm^2 and second, as the report prints it) on the
  // radiation line (the word incident=): the run uses it when no reference reflection gives one.
  Model with_incident(double per_mm2) const;
  std::optional<double> incident() const;  // the deck's incident=, when it has one
  double incident_used() const;            // I0 of the run without references (per mm^2 and second)
  // What reading the deck warns of (also in the report): a cell without the symmetry of the
  // group, f', f'' that do not belong to the beam's wavelength.
  std::vector<std::string> warnings() const;
  struct Beam {
    double diverp, divers;   // divergences, degrees
    double crystal_radius;   // micrometres
    double block_radius;     // micrometres
    double eta;              // mosaic spread, degrees
  };
  Beam beam() const;
  Model with_beam(const Beam& beam) const;
  // How psi is measured (the words of the primary-reflection line, item 10): the azimuthal
  // reference n (H K L; none: the built-in rule), the sense (+1: psi grows with a right-handed
  // rotation of the crystal about h, -1: the other way) and an offset in degrees.
  struct Azimuth {
    std::optional<std::array<double, 3>> reference;
    int sense = 1;
    double offset = 0;
  };
  Azimuth azimuth() const;
  // A new model with the given parts of the azimuth replaced (the others kept). Throws
  // ValueError for a reference that is zero or parallel to h, a sense other than +-1 or an
  // offset beyond -360..360 degrees.
  Model with_azimuth(std::optional<std::array<double, 3>> reference, std::optional<int> sense,
                     std::optional<double> offset) const;
  // The same with the built-in rule restored (no reference, sense +1, offset 0).
  Model without_azimuth() const;
  // Item n (1..12) replaced by `lines` (without line ends); the rest kept as it is.
  Model with_item(int item, const std::vector<std::string>& lines) const;

  // The read state the run starts from (for the layers below the interface).
  const DeckModel& deck() const;

private:
  struct Data;
  std::shared_ptr<const Data> data_;
  explicit Model(std::shared_ptr<const Data> data);
  static Model read_lines(std::vector<std::string> lines, const std::string& path, const std::string& folder);
};

// keV to Angstrom and back (hc = 12.398419843 keV A); ValueError unless the value is finite and above 0.
double kev_to_angstrom(double kev);
double angstrom_to_kev(double angstrom);

}  // namespace korva::api
