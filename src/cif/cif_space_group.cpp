// The space group of a CIF data block: Hall symbol, H-M symbol or operator loop.
#include "cif/cif_space_group.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "cif/cif_error.h"
#include "cif/cif_items.h"
#include "cif/group_ops.h"

namespace korva::cif {

namespace {

// The first of the items that has a value, with that value.
struct FoundText {
  std::string tag, text;
};

// The order of `items` is the order of preference. A null value counts as absent, so '?' under the
// newer name doesn't hide a symbol under the older one.
std::optional<FoundText> first_text(gemmi::cif::Block& block,
                                    std::initializer_list<std::pair<const char*, const char*>> items) {
  for (const auto& [category, attribute] : items) {
    const ItemValues v = item_values(block, category, attribute);
    if (v.found() && !is_null_value(v.values.front())) return FoundText{v.tag, value_text(v.values.front())};
  }
  return std::nullopt;
}

// The group of the operator loop, or nothing when the block has none; throws CifError for
// a loop that does not describe a group.
std::optional<std::pair<std::string, gemmi::GroupOps>> loop_group(gemmi::cif::Block& block,
                                                                  const std::string& file) {
  // The newer item name is tried first, and the first that has values decides alone; the loops are
  // never merged.
  for (const auto& [category, attribute] :
       {std::pair{"_space_group_symop", "operation_xyz"}, std::pair{"_symmetry_equiv", "pos_as_xyz"}}) {
    const ItemValues v = item_values(block, category, attribute);
    if (!v.found()) continue;
    std::vector<gemmi::Op> ops;
    for (const std::string& raw : v.values) {
      const std::string text = value_text(raw);
      try {
        // One unreadable operator rejects the loop, as the rest would describe a different group.
        ops.push_back(gemmi::parse_triplet(text));
      } catch (const std::exception& e) {
        throw CifError(file, block.name, v.tag, "cannot read the operator '" + text + "'");
      }
    }
    try {
      return std::pair{v.tag, group_from_ops(ops)};
    } catch (const std::invalid_argument& e) {
      throw CifError(file, block.name, v.tag, e.what());
    }
  }
  return std::nullopt;
}

// The settings of gemmi's table that share the H-M symbol of `sg` (origin choices, axes).
std::vector<const gemmi::SpaceGroup*> settings_like(const gemmi::SpaceGroup& sg) {
  // `hm` leaves out the extension, so "F d -3 m" finds both origin choices, :1 and :2. The result
  // includes `sg` itself.
  std::vector<const gemmi::SpaceGroup*> out;
  for (const gemmi::SpaceGroup& other : gemmi::spacegroup_tables::main)
    if (other.number == sg.number && std::strcmp(other.hm, sg.hm) == 0) out.push_back(&other);
  return out;
}

}  // namespace

BlockGroup read_block_group(gemmi::cif::Block& block, const std::string& file, double alpha,
                            double gamma) {
  BlockGroup g;
  // Read before the symbols because the H-M branch compares against it. A loop that is present but
  // broken therefore throws even when a symbol could be used.
  const auto loop = loop_group(block, file);

  if (const auto hall = first_text(block, {{"_space_group", "name_Hall"}, {"_symmetry_space_group", "name_Hall"}})) {
    try {
      // The group is assigned before item and name, so a symbol that throws leaves only its note
      // behind and the H-M symbol is tried next. A good Hall symbol fixes origin and axes, so the
      // loop isn't compared.
      g.group = group_from_ops(operator_set(gemmi::symops_from_hall(hall->text.c_str())));
      g.item = hall->tag;
      g.name = hall->text;
      return g;
    } catch (const std::exception&) {
      g.notes.push_back(hall->tag + " '" + hall->text + "' is not a Hall symbol gemmi knows; passed over");
    }
  }

  if (const auto hm = first_text(block, {{"_space_group", "name_H-M_alt"}, {"_symmetry_space_group", "name_H-M"}})) {
    // gemmi uses the two angles to tell hexagonal from rhombohedral axes when an R symbol doesn't
    // say which.
    if (const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(hm->text, alpha, gamma)) {
      g.item = hm->tag;
      g.name = hm->text;
      g.group = group_from_ops(operator_set(sg->operations()));
      if (!loop) {
        // With no operators to decide, a bare "F d -3 m" stays in the setting gemmi picked, and
        // the user is told. A symbol with a colon, such as "F d -3 m:2", has made the choice
        // itself.
        if ((sg->ext == '1' || sg->ext == '2') && hm->text.find(':') == std::string::npos)
          g.notes.push_back(hm->tag + " '" + hm->text + "' does not say which origin; taken as " + sg->xhm() +
                            " (origin choice " + sg->ext + ")");
        return g;
      }
      // Agreement needs no note. Otherwise the other settings of the same symbol are tried, and
      // only if none fits does the symbol win over the operators, with a note.
      if (same_group(g.group, loop->second)) return g;
      // A symbol without origin choice or axes: the setting the operators show.
      for (const gemmi::SpaceGroup* other : settings_like(*sg))
        if (same_group(other->operations(), loop->second)) {
          g.group = loop->second;
          // The name gets the extension of the matching setting, so it no longer leaves the origin
          // or axes open.
          g.name = other->xhm();
          g.notes.push_back(hm->tag + " '" + hm->text + "' taken in the setting " + other->xhm() +
                            " of the operators of " + loop->first);
          return g;
        }
      g.notes.push_back("the operators of " + loop->first + " differ from " + hm->tag + " '" + hm->text +
                        "'; the symbol is used");
      return g;
    }
    g.notes.push_back(hm->tag + " '" + hm->text + "' is not an H-M symbol gemmi knows; passed over");
  }

  // Reached when neither symbol gave a group. The name stays empty, which check_primary allows for
  // in its message.
  if (loop) {
    g.group = loop->second;
    g.item = loop->first;
    return g;
  }
  throw CifError(file, block.name, "_space_group_name_H-M_alt",
                 "no space group (no usable Hall symbol, H-M symbol or symmetry-operator loop)");
}

}  // namespace korva::cif
