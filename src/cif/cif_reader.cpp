// Reading a CIF file with gemmi: the data block, its cell, space group and atom sites.
#include "cif/cif_reader.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gemmi/cif.hpp>

#include "cif/cif_error.h"
#include "cif/cif_items.h"
#include "cif/cif_space_group.h"
#include "cif/type_symbol.h"

namespace korva::cif {

namespace {

namespace gcif = gemmi::cif;

constexpr double kUtoB = 8.0 * M_PI * M_PI;  // B = 8 pi^2 U

// Where a parse error lies: the data block and the loop (first tag) around the line.
struct ParsePlace {
  std::string block, item;
};

ParsePlace place_of_line(const std::string& text, std::size_t line_number) {
  ParsePlace p;
  std::istringstream in(text);
  std::string line;
  bool in_loop_header = false;
  for (std::size_t n = 1; n <= line_number && std::getline(in, line); ++n) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    // When the word runs to the end of the line, find_first_of gives npos; the count is then huge
    // and substr cuts it at the line's end.
    const std::string word = line.substr(first, line.find_first_of(" \t\r", first) - first);
    if (word.compare(0, 5, "data_") == 0) {
      p.block = word.substr(5);
      // A tag of the block before must not be blamed for an error in this one.
      p.item.clear();
    } else if (word == "loop_" || word == "LOOP_") {
      in_loop_header = true;
      p.item = "loop_";
    } else if (word[0] == '_') {
      // Only the first tag after "loop_" is added, so the later tags of the header leave the item
      // alone. Outside a header a tag is a pair and replaces the item.
      if (in_loop_header && p.item == "loop_") p.item = "loop_ " + word;
      else if (!in_loop_header) p.item = word;
    } else {
      // A line that starts with a value ends the loop header; the next tag then counts as a pair.
      in_loop_header = false;
    }
  }
  // An error reported at "loop_" itself: the loop is named by its first tag.
  while (p.item == "loop_" && std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '_') p.item = "loop_ " + line.substr(first, line.find_first_of(" \t\r", first) - first);
    break;
  }
  return p;
}

// Turns whatever the parser throws into a CifError, so that callers handle one error type. Only a
// PEGTL parse error has a position to search from; other exceptions carry the file name alone.
gcif::Document parse(const std::string& text, const std::string& name) {
  try {
    return gcif::read_memory(text.data(), text.size(), name.c_str());
  } catch (const tao::pegtl::parse_error& e) {
    const auto& positions = e.positions();
    const std::size_t line = positions.empty() ? 0 : positions.front().line;
    const ParsePlace place = place_of_line(text, line);
    throw CifError(name, place.block, place.item,
                   std::string(e.message()) + (line ? " (line " + std::to_string(line) + ")" : ""));
  } catch (const std::exception& e) {
    throw CifError(name, "", "", e.what());
  }
}

// A block counts as having sites when fract_x has a value in either spelling. Even '?' counts
// here; read_site then rejects it with the site's label.
bool has_atom_sites(gcif::Block& block) {
  return item_values(block, "_atom_site", "fract_x").found();
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The reference points into `doc`, which must outlive its use. A wanted block is matched without
// regard to case and with or without its prefix, so "data_Quartz" and "quartz" pick the same one.
gcif::Block& choose_block(gcif::Document& doc, const std::string& file, const std::string& wanted) {
  if (!wanted.empty()) {
    std::string name = wanted.compare(0, 5, "data_") == 0 ? wanted.substr(5) : wanted;
    for (gcif::Block& b : doc.blocks)
      if (same_name(b.name, name)) {
        // A block asked for by name is not swapped for another when it has no sites; the user gets
        // an error instead.
        if (!has_atom_sites(b)) throw CifError(file, b.name, "_atom_site_fract_x", "the block has no atom sites");
        return b;
      }
    throw CifError(file, "", "", "no data block named '" + name + "'");
  }
  // Blocks without coordinates, such as one with only publication data, are passed over in file
  // order.
  for (gcif::Block& b : doc.blocks)
    if (has_atom_sites(b)) return b;
  if (doc.blocks.empty()) throw CifError(file, "", "", "the file holds no data block");
  throw CifError(file, doc.blocks.front().name, "_atom_site_fract_x", "no data block has atom sites");
}

// One number of a pair item; throws when it is missing or not a number.
double required_number(gcif::Block& block, const std::string& file, const char* category,
                       const char* attribute) {
  // Only the first value counts, should the item stand in a loop. An uncertainty is dropped, so
  // "5.431(2)" gives 5.431.
  const ItemValues v = item_values(block, category, attribute);
  if (!v.found() || is_null_value(v.values.front())) throw CifError(file, block.name, v.tag, "missing");
  const double x = value_number(v.values.front());
  if (std::isnan(x)) throw CifError(file, block.name, v.tag, "'" + v.values.front() + "' is not a number");
  return x;
}

gemmi::UnitCell read_cell(gcif::Block& block, const std::string& file) {
  const double a = required_number(block, file, "_cell", "length_a");
  const double b = required_number(block, file, "_cell", "length_b");
  const double c = required_number(block, file, "_cell", "length_c");
  const double alpha = required_number(block, file, "_cell", "angle_alpha");
  const double beta = required_number(block, file, "_cell", "angle_beta");
  const double gamma = required_number(block, file, "_cell", "angle_gamma");
  if (!(a > 0 && b > 0 && c > 0)) throw CifError(file, block.name, "_cell_length_a", "a cell edge is not positive");
  const double ca = std::cos(alpha * M_PI / 180), cb = std::cos(beta * M_PI / 180), cg = std::cos(gamma * M_PI / 180);
  // This is the squared volume of a cell with unit edges. It is 1 for three right angles and 0.75
  // for 90, 90, 120, but 0 for three angles of 120, which lie flat. The negated test also rejects
  // NaN.
  if (!(1 + 2 * ca * cb * cg - ca * ca - cb * cb - cg * cg > 1e-6))
    throw CifError(file, block.name, "_cell_angle_alpha", "the cell angles do not make a cell");
  gemmi::UnitCell cell;
  cell.set(a, b, c, alpha, beta, gamma);
  return cell;
}

// The chemical name or formula; the block's name when the CIF gives neither.
std::string read_title(gcif::Block& block) {
  // The order is the preference: a name before a formula. An item that is absent or null gives way
  // to the next.
  for (const auto& [category, attribute] :
       {std::pair{"_chemical_name", "common"}, std::pair{"_chemical_name", "mineral"},
        std::pair{"_chemical_name", "systematic"}, std::pair{"_chemical_formula", "sum"},
        std::pair{"_chemical_formula", "structural"}}) {
    const ItemValues v = item_values(block, category, attribute);
    if (!v.found() || is_null_value(v.values.front())) continue;
    std::string text = value_text(v.values.front());
    // First line of a text field, blanks squeezed.
    std::string squeezed;
    for (char ch : text.substr(0, text.find_first_of("\r\n", text.find_first_not_of(" \r\n")))) {
      if (ch == '\t') ch = ' ';
      // Drops leading blanks and all but the first of a run, so "  Si   O2" becomes "Si O2". Tabs
      // were turned into blanks just before, so a mixed run counts as one.
      if (ch == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += ch;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    // A value made of blanks alone leaves nothing here, and the next item is tried.
    if (!squeezed.empty()) return squeezed;
  }
  return block.name;
}

// The columns of the atom-site loop; all must have one value per site.
struct SiteColumns {
  // Index i means the same site in each column, which holds only after check_length has passed
  // them.
  ItemValues label, type, x, y, z, occ, uiso, biso;
};

// Makes an absent column look like a column of '?', so the callers need one test for both. The
// static string keeps the returned reference valid.
const std::string& value_or_null(const ItemValues& v, std::size_t i) {
  static const std::string kNull = "?";
  return v.found() && i < v.values.size() ? v.values[i] : kNull;
}

// An absent column passes, as most are optional. A present one with, say, 8 values for 9 sites
// would shift values onto the wrong atoms, so it throws.
void check_length(const ItemValues& v, std::size_t n, gcif::Block& block, const std::string& file) {
  if (v.found() && v.values.size() != n)
    throw CifError(file, block.name, v.tag, "has " + std::to_string(v.values.size()) + " values for " +
                                                std::to_string(n) + " atom sites");
}

double site_number(const ItemValues& v, std::size_t i, const std::string& label, gcif::Block& block,
                   const std::string& file) {
  const std::string& raw = value_or_null(v, i);
  if (is_null_value(raw)) throw CifError(file, block.name, v.tag, "no value for site " + label);
  const double x = value_number(raw);
  if (std::isnan(x)) throw CifError(file, block.name, v.tag, "'" + raw + "' of site " + label + " is not a number");
  return x;
}

// An optional number: `fallback` for a missing value; throws for text that is no number.
double optional_number(const ItemValues& v, std::size_t i, double fallback, const std::string& label,
                       gcif::Block& block, const std::string& file) {
  const std::string& raw = value_or_null(v, i);
  if (is_null_value(raw)) return fallback;
  const double x = value_number(raw);
  if (std::isnan(x)) throw CifError(file, block.name, v.tag, "'" + raw + "' of site " + label + " is not a number");
  return x;
}

// Builds row i of the atom-site loop; read_aniso may later replace the displacement set here.
CifSite read_site(const SiteColumns& c, std::size_t i, gcif::Block& block, const std::string& file) {
  CifSite s;
  s.label = value_text(value_or_null(c.label, i));
  s.type_symbol = value_text(value_or_null(c.type, i));
  // Remembers which column supplied the element text, so that an error names the item the user has
  // to edit.
  const bool from_label = s.type_symbol.empty();
  if (from_label) s.type_symbol = s.label;
  // The label is settled before the checks below because their messages use it. Without a label
  // the type symbol serves, and without either the row number, "#3" for i = 2.
  if (s.label.empty()) s.label = s.type_symbol.empty() ? "#" + std::to_string(i + 1) : s.type_symbol;
  const std::optional<TypeSymbol> t = parse_type_symbol(s.type_symbol);
  if (!t) {
    const std::string& tag = from_label ? c.label.tag : c.type.tag;
    throw CifError(file, block.name, tag, "unknown element '" + s.type_symbol + "' (site " + s.label + ")");
  }
  s.element = t->element;
  s.z = t->z;
  s.charge = t->charge;
  s.fract = {site_number(c.x, i, s.label, block, file), site_number(c.y, i, s.label, block, file),
             site_number(c.z, i, s.label, block, file)};
  // A missing occupancy means a fully occupied site. Zero is accepted, a negative value is not.
  s.occupancy = optional_number(c.occ, i, 1.0, s.label, block, file);
  if (!(s.occupancy >= 0)) throw CifError(file, block.name, c.occ.tag, "negative occupancy of site " + s.label);
  // NaN marks a missing value, since 0 is a legal displacement. U wins when both are given; B =
  // 0.5 alone gives U = 0.5 / 78.96 = 0.0063.
  const double u = optional_number(c.uiso, i, NAN, s.label, block, file);
  const double b = optional_number(c.biso, i, NAN, s.label, block, file);
  if (!std::isnan(u)) {
    s.displacement = Displacement::Isotropic;
    s.u_iso = u;
  } else if (!std::isnan(b)) {
    s.displacement = Displacement::Isotropic;
    s.u_iso = b / kUtoB;
  }
  return s;
}

// The anisotropic parameters of the aniso loop (U, B or beta), matched to the sites by label.
void read_aniso(gcif::Block& block, const std::string& file, std::vector<CifSite>& sites) {
  // The loop is optional, and sites it doesn't list keep what read_site gave them.
  const ItemValues labels = item_values(block, "_atom_site_aniso", "label");
  if (!labels.found()) return;
  struct Form {
    const char* prefix;
    Displacement kind;
    double scale;  // to U, or 1 for beta
  };
  for (const Form& form : {Form{"U_", Displacement::Anisotropic, 1.0}, Form{"B_", Displacement::Anisotropic, 1.0 / kUtoB},
                           Form{"beta_", Displacement::Beta, 1.0}}) {
    // Filled in the order 11, 22, 33, 12, 13, 23, which is also the order of the betas in the
    // deck.
    std::array<ItemValues, 6> cols;
    const char* ij[6] = {"11", "22", "33", "12", "13", "23"};
    int present = 0;
    for (int k = 0; k < 6; ++k) {
      cols[k] = item_values(block, "_atom_site_aniso", std::string(form.prefix) + ij[k]);
      if (cols[k].found()) ++present;
    }
    // The first form with at least one column is used and the rest are not looked at. It must then
    // be complete: U_11 without U_23 is an error, not a zero.
    if (present == 0) continue;
    for (int k = 0; k < 6; ++k) {
      if (!cols[k].found())
        throw CifError(file, block.name, cols[k].tag, "missing beside the other anisotropic parameters");
      check_length(cols[k], labels.values.size(), block, file);
    }
    for (std::size_t r = 0; r < labels.values.size(); ++r) {
      // Unquoted in the same way as the site labels, so the two compare equal; case matters.
      const std::string label = value_text(labels.values[r]);
      CifSite* site = nullptr;
      for (CifSite& s : sites)
        if (s.label == label) site = &s;
      if (!site) throw CifError(file, block.name, labels.tag, "no atom site is labelled '" + label + "'");
      // B values become U here, 0.79 / 78.96 = 0.010, while betas are stored unscaled. The kind
      // set below tells betas_of which of the two `u` holds. A null among the six throws.
      for (int k = 0; k < 6; ++k) site->u[k] = site_number(cols[k], r, label, block, file) * form.scale;
      site->displacement = form.kind;
    }
    return;
  }
}

std::vector<CifSite> read_sites(gcif::Block& block, const std::string& file) {
  SiteColumns c;
  c.label = item_values(block, "_atom_site", "label");
  c.type = item_values(block, "_atom_site", "type_symbol");
  c.x = item_values(block, "_atom_site", "fract_x");
  c.y = item_values(block, "_atom_site", "fract_y");
  c.z = item_values(block, "_atom_site", "fract_z");
  c.occ = item_values(block, "_atom_site", "occupancy");
  c.uiso = item_values(block, "_atom_site", "U_iso_or_equiv");
  c.biso = item_values(block, "_atom_site", "B_iso_or_equiv");
  // fract_x sets the number of sites; choose_block has already made sure that it has values.
  const std::size_t n = c.x.values.size();
  for (const ItemValues* v : {&c.label, &c.type, &c.x, &c.y, &c.z, &c.occ, &c.uiso, &c.biso}) {
    if ((v == &c.y || v == &c.z) && !v->found())
      throw CifError(file, block.name, v->tag, "missing");
    check_length(*v, n, block, file);
  }
  // Either column can name the element, so only the lack of both is an error.
  if (!c.label.found() && !c.type.found())
    throw CifError(file, block.name, "_atom_site_type_symbol", "missing (and no _atom_site_label either)");
  std::vector<CifSite> sites;
  for (std::size_t i = 0; i < n; ++i) sites.push_back(read_site(c, i, block, file));
  // Has to follow the loop above, because it finds its targets by the labels given there and
  // overrides their isotropic values.
  read_aniso(block, file, sites);
  return sites;
}

// Collects the crystal from one block. The cell comes before the group because read_block_group
// needs its angles to choose a setting.
CifCrystal read_block(gcif::Document& doc, const std::string& name, const std::string& wanted) {
  gcif::Block& block = choose_block(doc, name, wanted);
  CifCrystal x;
  x.file = name;
  x.block = block.name;
  x.cell = read_cell(block, name);
  BlockGroup g = read_block_group(block, name, x.cell.alpha, x.cell.gamma);
  x.group = std::move(g.group);
  x.group_item = g.item;
  x.group_name = g.name;
  x.notes = std::move(g.notes);
  x.title = read_title(block);
  const ItemValues z = item_values(block, "_cell", "formula_units_Z");
  // A null or unreadable Z is no error; formula_units keeps its default.
  if (z.found() && !std::isnan(value_number(z.values.front())))
    x.formula_units = static_cast<int>(std::lround(value_number(z.values.front())));
  x.sites = read_sites(block, name);
  return x;
}

}  // namespace

// The document lives until read_block returns, and the crystal is built from it before it goes.
CifCrystal read_cif_text(const std::string& text, const std::string& name, const std::string& block) {
  gcif::Document doc = parse(text, name);
  return read_block(doc, name, block);
}

CifCrystal read_cif_crystal(const std::string& path, const std::string& block) {
  std::error_code ec;
  // Tested first because opening a folder for reading can succeed on some systems. With `ec` a
  // failed test doesn't throw, and a missing path is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) throw CifError(path, "", "", "is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CifError(path, "", "", "cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw CifError(path, "", "", "cannot be read");
  return read_cif_text(text.str(), path, block);
}

}  // namespace korva::cif
