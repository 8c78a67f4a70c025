// A crystal as values: cell, space group and atom sites, made by hand or read from a CIF.
#include "api/crystal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gemmi/symmetry.hpp>

#include "api/cif_request.h"
#include "cif/cif_crystal.h"
#include "cif/cif_error.h"
#include "cif/cif_reader.h"
#include "cif/cif_to_deck.h"
#include "cif/deck_content.h"
#include "cif/type_symbol.h"

namespace korva::api {

namespace {

// Sites a crystal may have (the deck holds far fewer; the converter says so).
constexpr std::size_t kMaxSites = 10000;
// Largest isotropic displacement taken, Angstrom^2.
constexpr double kMaxUIso = 10.0;

// Ten significant digits, for messages; serialized() uses exact() instead, because this rounding
// does not give every double back.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Shared by the cell and site checks so that an infinite or NaN input is named as such before a
// range message is tried.
void require_finite(double v, const std::string& what) {
  if (!std::isfinite(v)) throw ValueError(what + " must be a finite number, not " + number(v));
}

gemmi::UnitCell checked_cell(const std::array<double, 6>& c) {
  const char* const names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  // Finiteness is checked for all six values first, so c[0] to c[5] are ordinary numbers in the
  // range tests below.
  for (int i = 0; i < 6; ++i) require_finite(c[i], std::string("the cell's ") + names[i]);
  // Both limits are excluded: an edge of exactly 0.1 or 1000 Angstrom is refused. The negated form
  // would also refuse a NaN.
  for (int i = 0; i < 3; ++i)
    if (!(c[i] > 0.1 && c[i] < 1000))
      throw ValueError(std::string("the cell's ") + names[i] + " must lie between 0.1 and 1000 Angstrom, not " +
                       number(c[i]));
  for (int i = 3; i < 6; ++i)
    if (!(c[i] > 0 && c[i] < 180))
      throw ValueError(std::string("the cell's ") + names[i] + " must lie between 0 and 180 degrees, not " +
                       number(c[i]));
  gemmi::UnitCell cell(c[0], c[1], c[2], c[3], c[4], c[5]);
  // Angles that each pass the range test can still make no cell: 30, 30 and 100 degrees cannot
  // meet at one corner, because 30 + 30 is less than 100. Writing !(volume > 0) also catches a
  // volume that came out as NaN.
  if (!(cell.volume > 0) || !std::isfinite(cell.volume))
    throw ValueError("the cell's angles " + number(c[3]) + ", " + number(c[4]) + ", " + number(c[5]) +
                     " make no cell (its volume is not above 0)");
  return cell;
}

struct NamedGroup {
  gemmi::GroupOps ops;
  std::string name;
};

// The group of an H-M symbol, a number 1..230 or a Hall symbol.
std::optional<NamedGroup> group_of(const std::string& name) {
  char* end = nullptr;
  const long n = std::strtol(name.c_str(), &end, 10);
  const gemmi::SpaceGroup* sg = nullptr;
  // The text counts as a number only when strtol used at least one character and left none, so
  // "62" is looked up by number while "P 21/c" goes to the name lookup. A number outside 1..230
  // gets no table entry and falls through to the Hall attempt.
  if (end != name.c_str() && *end == '\0')
    sg = n >= 1 && n <= 230 ? gemmi::find_spacegroup_by_number(int(n)) : nullptr;
  else
    sg = gemmi::find_spacegroup_by_name(name);
  // The name kept is the table's symbol rather than the caller's text, so a crystal made with "62"
  // reports a symbol from space_group().
  if (sg) return NamedGroup{sg->operations(), sg->xhm()};
  try {
    return NamedGroup{gemmi::symops_from_hall(name.c_str()), name};
  } catch (const std::exception&) {
    // The parser's exception becomes an empty result, so from_values can throw one message that
    // lists all the accepted forms.
    return std::nullopt;
  }
}

cif::CifSite checked_site(const AtomSite& a, std::size_t index) {
  // Messages count sites from 1, as the default labels do.
  const std::string which = "atom site " + std::to_string(index + 1);
  const auto symbol = cif::parse_type_symbol(a.element);
  if (!symbol)
    throw ValueError(which + ": '" + a.element + "' names no element (expected a symbol like Fe or Fe3+)");
  // Indexing the literal "xyz" picks the axis letter for the message: i = 1 gives 'y'.
  for (int i = 0; i < 3; ++i) require_finite(a.xyz[i], which + ": the coordinate " + "xyz"[i]);
  for (double x : a.xyz)
    if (std::abs(x) > 1000) throw ValueError(which + ": a fractional coordinate of " + number(x) + " is no position");
  require_finite(a.occupancy, which + ": the occupancy");
  // An occupancy of 0 is refused, while exactly 1 is taken.
  if (!(a.occupancy > 0 && a.occupancy <= 1))
    throw ValueError(which + ": the occupancy must be above 0 and at most 1, not " + number(a.occupancy));
  require_finite(a.u_iso, which + ": U");
  if (!(a.u_iso >= 0 && a.u_iso <= kMaxUIso))
    throw ValueError(which + ": U must lie between 0 and " + number(kMaxUIso) + " Angstrom^2, not " + number(a.u_iso));
  cif::CifSite s;
  // The default label joins the bare element, without its charge, and the site's place in the
  // list: "Fe3+" given second becomes "Fe2".
  s.label = a.label.empty() ? symbol->element + std::to_string(index + 1) : a.label;
  s.type_symbol = a.element;
  s.z = symbol->z;
  s.element = symbol->element;
  s.charge = symbol->charge;
  // Coordinates are kept as given and not folded into one cell, so 1.25 stays 1.25.
  s.fract = a.xyz;
  s.occupancy = a.occupancy;
  // U = 0 means no displacement was given; the site then keeps the defaults of CifSite, and
  // sites() reports 0 for it again unless that default is Isotropic.
  if (a.u_iso > 0) {
    s.displacement = cif::Displacement::Isotropic;
    s.u_iso = a.u_iso;
  }
  return s;
}

}  // namespace

Crystal::Crystal(std::shared_ptr<const cif::CifCrystal> data) : data_(std::move(data)) {}

// Checks run in the order cell, group, number of sites, single sites, and the first failure
// throws. The values are built in a local object that becomes shared and const only in the last
// line, so a half-made crystal never reaches the caller.
Crystal Crystal::from_values(const std::array<double, 6>& cell, const std::string& space_group,
                             const std::vector<AtomSite>& sites, const std::string& title) {
  auto c = std::make_shared<cif::CifCrystal>();
  c->cell = checked_cell(cell);
  const std::optional<NamedGroup> group = group_of(space_group);
  if (!group)
    throw ValueError("space group '" + space_group +
                     "' is not known (expected an H-M symbol like F d -3 m, a Hall symbol or a number 1..230)");
  c->group = group->ops;
  c->group_item = "space_group";
  c->group_name = group->name;
  if (sites.empty()) throw ValueError("a crystal needs at least one atom site");
  // The count is tested before any site is converted, so an oversized list costs no work.
  if (sites.size() > kMaxSites)
    throw ValueError("a crystal may have at most " + std::to_string(kMaxSites) + " atom sites, not " +
                     std::to_string(sites.size()));
  for (std::size_t i = 0; i < sites.size(); ++i) c->sites.push_back(checked_site(sites[i], i));
  c->title = title.empty() ? group->name + " crystal" : title;
  c->block = "crystal";
  // This file name marks a crystal that came from no file. deck_from_crystal and
  // model_from_crystal compare against the same text, so it must be changed in all of them
  // together.
  c->file = "<crystal>";
  return Crystal(std::move(c));
}

Crystal Crystal::from_cif(const std::string& path, const std::string& block) {
  try {
    return Crystal(std::make_shared<cif::CifCrystal>(cif::read_cif_crystal(path, block)));
  } catch (const cif::CifError& e) {
    // The converter's own exception type is replaced by the interface's, so callers need to catch
    // only the latter. Exceptions of other types pass through unchanged.
    throw CifError(e.line());
  }
}

std::array<double, 6> Crystal::cell() const {
  const gemmi::UnitCell& c = data_->cell;
  return {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
}

std::string Crystal::space_group() const { return data_->group_name.empty() ? data_->group_item : data_->group_name; }

// This is a reduced view: a site whose displacement is not isotropic reports U = 0 here, although
// the crystal still holds its values. Feeding the result to from_values therefore does not always
// give the same crystal; serialized() keeps the displacement in full.
std::vector<AtomSite> Crystal::sites() const {
  std::vector<AtomSite> out;
  for (const cif::CifSite& s : data_->sites) {
    AtomSite a;
    a.element = s.type_symbol;
    a.xyz = s.fract;
    a.occupancy = s.occupancy;
    a.u_iso = s.displacement == cif::Displacement::Isotropic ? s.u_iso : 0.0;
    a.label = s.label;
    out.push_back(a);
  }
  return out;
}

std::string Crystal::title() const { return data_->title; }

// The reference stays valid as long as some Crystal sharing these values is alive.
const cif::CifCrystal& Crystal::cif_crystal() const { return *data_; }

namespace {

// Layout of the serialized text: a version line, then one field per line.
constexpr const char* kSerialVersion = "korva-crystal 1";

// Seventeen significant digits are enough for a double to be read back to the identical value.
std::string exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A line break inside a value would shift every field after it, because deserialized() reads by
// line. Each break character becomes one space, so "\r\n" turns into two.
std::string one_line(const std::string& s) {
  std::string out;
  for (char ch : s) out += (ch == '\n' || ch == '\r') ? ' ' : ch;
  return out;
}

}  // namespace

// The order and number of lines here must match the reads in deserialized() one for one; a change
// to either needs the other changed and a new version line.
std::string Crystal::serialized() const {
  const cif::CifCrystal& c = *data_;
  std::ostringstream out;
  out << kSerialVersion << '\n' << one_line(c.file) << '\n' << one_line(c.block) << '\n' << one_line(c.title) << '\n'
      << one_line(c.group_item) << '\n' << one_line(c.group_name) << '\n' << c.formula_units << '\n';
  out << exact(c.cell.a) << ' ' << exact(c.cell.b) << ' ' << exact(c.cell.c) << ' ' << exact(c.cell.alpha) << ' '
      << exact(c.cell.beta) << ' ' << exact(c.cell.gamma) << '\n';
  // The group is written as its full list of operators, centring included, so reading back does
  // not depend on the name being known. F d -3 m, for example, writes 192 lines.
  const std::vector<gemmi::Op> ops = c.group.all_ops_sorted();
  out << ops.size() << '\n';
  for (const gemmi::Op& op : ops) out << op.triplet() << '\n';
  out << c.sites.size() << '\n';
  for (const cif::CifSite& s : c.sites) {
    // Label and type symbol get lines of their own because they may contain blanks. The element
    // shares a line with the numbers and is read back with >>, so it must be a single word.
    out << one_line(s.label) << '\n' << one_line(s.type_symbol) << '\n' << s.element << ' ' << s.z << ' ' << s.charge
        << ' ' << static_cast<int>(s.displacement) << ' ' << exact(s.occupancy) << ' ' << exact(s.u_iso);
    for (double x : s.fract) out << ' ' << exact(x);
    for (double u : s.u) out << ' ' << exact(u);
    out << '\n';
  }
  return out.str();
}

Crystal Crystal::deserialized(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // All reads share the one buffer `line`, so a returned reference holds its text only until the
  // next call. The error messages below rely on this to quote the line just read.
  auto next = [&]() -> std::string& {
    if (!std::getline(in, line)) throw ValueError("a serialized crystal ends early");
    return line;
  };
  if (next() != kSerialVersion) throw ValueError("not a serialized crystal of this version: '" + line + "'");
  auto c = std::make_shared<cif::CifCrystal>();
  c->file = next();
  c->block = next();
  c->title = next();
  c->group_item = next();
  c->group_name = next();
  c->formula_units = std::stoi(next());
  double cell[6];
  std::istringstream(next()) >> cell[0] >> cell[1] >> cell[2] >> cell[3] >> cell[4] >> cell[5];
  c->cell = gemmi::UnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  const std::size_t op_count = std::stoul(next());
  // The count is bounded before the loop, so a damaged text cannot ask for an enormous list; a
  // group without operators is refused as well.
  if (op_count == 0 || op_count > 1000) throw ValueError("a serialized crystal with " + line + " operators");
  std::vector<gemmi::Op> ops;
  for (std::size_t i = 0; i < op_count; ++i) ops.push_back(gemmi::parse_triplet(next()));
  // Undoes all_ops_sorted(): the flat list is divided again into symmetry operators and centring
  // vectors, the form GroupOps holds.
  c->group = gemmi::split_centering_vectors(ops);
  const std::size_t site_count = std::stoul(next());
  if (site_count > kMaxSites) throw ValueError("a serialized crystal with " + line + " sites");
  for (std::size_t i = 0; i < site_count; ++i) {
    cif::CifSite s;
    s.label = next();
    s.type_symbol = next();
    std::istringstream values(next());
    int displacement = 0;
    values >> s.element >> s.z >> s.charge >> displacement >> s.occupancy >> s.u_iso;
    for (double& x : s.fract) values >> x;
    for (double& u : s.u) values >> u;
    // One stream test after all the reads is enough, since a failed read makes the later ones fail
    // too. The displacement must be 0 to 3 before it is cast to the enum.
    if (!values || displacement < 0 || displacement > 3) throw ValueError("a serialized crystal's site reads as '" + line + "'");
    s.displacement = static_cast<cif::Displacement>(displacement);
    c->sites.push_back(s);
  }
  return Crystal(std::move(c));
}

CifDeck deck_from_crystal(const Crystal& crystal, const CifOptions& options) {
  // A crystal made by hand has no file, so a plain name stands in for the marker when the request
  // and the page name are formed.
  const std::string name = crystal.cif_crystal().file == "<crystal>" ? "crystal.cif" : crystal.cif_crystal().file;
  cif::FromCifRequest request = cif_request(name, options, "");
  // A page name set through the options wins; otherwise it is derived from the default deck path
  // of the CIF's name.
  if (request.settings.page_name.empty())
    request.settings.page_name = cif::page_name_for(cif::default_deck_path(name));
  try {
    const cif::TableGroups tables;
    cif::Conversion c = cif::convert_crystal(crystal.cif_crystal(), request.settings, tables);
    return {cif::deck_text(c.deck), std::move(c.notes), std::move(c.warnings)};
  } catch (const cif::CifError& e) {
    throw CifError(e.line());
  }
}

Model model_from_crystal(const Crystal& crystal, const CifOptions& options, const std::string& folder) {
  const CifDeck made = deck_from_crystal(crystal, options);
  const std::string file = crystal.cif_crystal().file;
  // A given folder comes first, then the folder of the CIF ("data/si.cif" gives "data"); a crystal
  // made by hand without a folder gets an empty place.
  const std::string place =
      !folder.empty() ? folder : (file == "<crystal>" ? std::string() : std::filesystem::path(file).parent_path().string());
  return Model::from_text(made.text, place);
}

}  // namespace korva::api
