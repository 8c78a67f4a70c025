// The glitches of a double-crystal monochromator as the interface gives them: one or two
// crystals of a built-in kind at their beam azimuths, every glitch of an energy range, the
// relative I0 and the choice of a mounting azimuth.
#include "api/glitches.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <gemmi/unitcell.hpp>

#include "cif/cif_crystal.h"
#include "crystal/xray_dispersion.h"
#include "engine/glitch_geometry.h"
#include "engine/work_pool.h"
#include "plot/glitch_page.h"
#include "run/deck_model.h"
#include "run/run_state.h"
#include "run/page_conversion.h"
#include "textio/atomic_file.h"

namespace korva::api {

namespace {

// Keeps six significant digits, so 12.345678 comes out as 12.3457. A value quoted in a message can
// therefore be rounded, and so is the wavelength that mono_structure passes on.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string indices(const std::array<int, 3>& v) {
  return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}

// The energies from..to in steps (to included within a thousandth of a step).
std::vector<double> energies(double from, double to, double step) {
  std::vector<double> out;
  // The thousandth absorbs rounding: 0 to 0.3 in steps of 0.1 divides to 2.9999999999999996, which
  // floor alone would cut to 2, losing the end point. A range that is no multiple stops short: 8
  // to 9 by 0.3 gives n = 3 and the points 8, 8.3, 8.6 and 8.9. The step must be positive, which
  // the option checks ensure for energies and for azimuths, both of which come through here.
  const double n = std::floor((to - from) / step + 1e-3);
  // Each point is computed from its index instead of by repeated addition, so rounding errors do
  // not build up along a long curve.
  for (std::int64_t i = 0; i <= static_cast<std::int64_t>(n); ++i) out.push_back(from + double(i) * step);
  return out;
}

std::string range_problem(const GlitchOptions& o) {
  const std::string range = number(o.kev_from) + ":" + number(o.kev_to) + ":" + number(o.kev_step);
  // Tested first because a NaN compares false with everything and would pass the bounds test that
  // follows.
  if (!std::isfinite(o.kev_from) || !std::isfinite(o.kev_to) || !std::isfinite(o.kev_step))
    return "energy " + range + ": every value must be a finite number of keV (FROM:TO:STEP)";
  // One end is tested against each bound; the order test below then puts both ends inside both
  // bounds.
  if (o.kev_from < kMinGlitchKev || o.kev_to > kMaxGlitchKev)
    return "energy " + range + ": energies must lie within " + number(kMinGlitchKev) + " .. " + number(kMaxGlitchKev) +
           " keV";
  if (!(o.kev_to >= o.kev_from) || !(o.kev_step > 0)) return "energy " + range + ": expected FROM <= TO and STEP > 0";
  // The count is compared as a double, before anything is converted to an integer or allocated, so
  // a tiny step with a huge or infinite quotient is refused too. From 5 to 25 keV in steps of
  // 0.00001 would be 2000001 points, one too many.
  if (!((o.kev_to - o.kev_from) / o.kev_step + 1 <= double(kMaxGlitchEnergies)))
    return "energy " + range + ": more than " + std::to_string(kMaxGlitchEnergies) + " energies";
  return "";
}

std::string azimuth_problem(const GlitchOptions& o) {
  // Later code reads azimuth[0] without looking, for instance the page heading, so an empty list
  // has to stop here.
  if (o.azimuth.empty() || o.azimuth.size() > 2) return "azimuth: expected PHI or PHI1,PHI2 (degrees)";
  for (double phi : o.azimuth)
    if (!std::isfinite(phi) || std::fabs(phi) > 3600)
      return "azimuth " + number(phi) + ": expected degrees within -3600 .. 3600";
  if (o.channel_cut && o.azimuth.size() == 2)
    return "azimuth " + number(o.azimuth[0]) + "," + number(o.azimuth[1]) +
           ": a channel-cut has one lattice, so one azimuth";
  if (o.scan_azimuth) {
    const auto& s = *o.scan_azimuth;
    const std::string text = number(s[0]) + ":" + number(s[1]) + ":" + number(s[2]);
    if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || !std::isfinite(s[2]) || std::fabs(s[0]) > 3600 ||
        std::fabs(s[1]) > 3600)
      return "scan-azimuth " + text + ": expected finite degrees within -3600 .. 3600";
    if (!(s[1] >= s[0]) || !(s[2] > 0)) return "scan-azimuth " + text + ": expected FROM <= TO and STEP > 0";
    // Same count as for the energies: 0:360:0.01 is 36001 azimuths and passes.
    if (!((s[1] - s[0]) / s[2] + 1 <= double(kMaxGlitchAzimuths)))
      return "scan-azimuth " + text + ": more than " + std::to_string(kMaxGlitchAzimuths) + " azimuths";
  }
  return "";
}

// The structure of a crystal as the crystal layer holds it: the symmetry, atoms and scattering
// tables of a deck of the crystal for its reflection h (at a wavelength that reaches it).
MonoStructure mono_structure(const Crystal& crystal, const std::string& name, const std::array<int, 3>& h) {
  const gemmi::UnitCell& cell = crystal.cif_crystal().cell;
  CifOptions options;
  options.hkl = h;
  // With the wavelength equal to d, Bragg's law gives sin theta = 1/2 whatever the cell, so the
  // reflection is in reach for every crystal. The indices must not be 0 0 0, which has no finite
  // d; glitch_options_problem refuses them beforehand.
  options.radiation = number(cell.calculate_d({h[0], h[1], h[2]}));  // Angstrom: 2 theta = 60 degrees
  options.dispersion = "none";
  const Model model = model_from_crystal(crystal, options);
  // The exception ends in glitch_crystal, which turns it into the error text of the request.
  if (!model.ok()) throw ValueError(model.problem());
  const RunState& d = *model.deck().state;
  return MonoStructure{name, crystal.cell(), d.symmetry, d.atoms, d.tables};
}

// Returns an empty string on success, otherwise the message for the result's error.
std::string write_page(const GlitchOptions& o, GlitchResult& r) {
  char heading[200];
  std::string phis = number(o.azimuth[0]);
  if (o.azimuth.size() > 1) phis += ", " + number(o.azimuth[1]);
  // The temporary strings behind the c_str() calls live until the end of this whole statement, so
  // they are valid during the formatting. A heading longer than the buffer is cut, not overrun.
  std::snprintf(heading, sizeof heading, "%s %s (a = %.6f A), reference %s, %s, azimuth %s deg, %.4f - %.4f keV%s",
                r.crystal.c_str(), indices(o.hkl).c_str(), r.lattice, indices(o.reference).c_str(),
                o.channel_cut ? "channel-cut" : (o.azimuth.size() > 1 ? "two crystals" : "one crystal"), phis.c_str(),
                o.kev_from, o.kev_to, o.scale != 0 ? (", scale " + number(o.scale)).c_str() : "");
  textio::StringOutput page;
  plot::draw_glitch_page({heading, r.glitches, r.kev, r.flux, r.scan ? &*r.scan : nullptr}, page);
  const textio::FileWrite w = textio::write_file_whole(o.page_path, page.text(), o.inputs);
  return w ? std::string() : "cannot write the page " + o.page_path + ": " + w.why;
}

// The files asked for; false (with the error) at the first that cannot be written.
bool write_outputs(const GlitchOptions& o, GlitchResult& r) {
  // An empty path means the output was not asked for: it counts as success and is not listed in
  // `written`.
  auto put = [&](const std::string& path, const std::string& text, const char* what) {
    if (path.empty()) return true;
    const textio::FileWrite w = textio::write_file_whole(path, text, o.inputs);
    if (!w) {
      r.error = std::string("cannot write the ") + what + " " + path + ": " + w.why;
      return false;
    }
    r.written.push_back(path);
    return true;
  };
  // On a failure, files already written stay on disk and stay listed in `written`, so the caller
  // can see how far the output got.
  if (!put(o.csv_path, glitch_csv(r), "CSV file")) return false;
  if (r.scan && !put(o.scan_csv_path, azimuth_scan_csv(*r.scan), "CSV file")) return false;
  if (o.page_path.empty()) return true;
  if (const std::string why = write_page(o, r); !why.empty()) {
    r.error = why;
    return false;
  }
  r.written.push_back(o.page_path);
  if (!o.convert_page) {
    remove_page_conversions(o.page_path);
    return true;
  }
  const PageConversion c = convert_page(o.page_path);
  r.written.insert(r.written.end(), c.written.begin(), c.written.end());
  // A failed conversion is only noted: the page itself is written, so the request still succeeds.
  r.note = c.note;
  return true;
}

}  // namespace

// Stops at the first problem, and later tests lean on earlier ones. What needs the structure
// factors or the metric of a CIF crystal is left to glitch_crystal.
std::string glitch_options_problem(const GlitchOptions& o) {
  const auto kind = mono_crystal_kind(o.crystal);
  if (!kind && !o.structure) return "crystal '" + o.crystal + "': expected one of " + mono_crystal_names() + " or a CIF";
  if (o.structure && o.lattice)
    return "lattice " + number(*o.lattice) + " Angstrom: the cell of the crystal structure " + o.crystal +
           " is used (fit the energy scale in its place)";
  // `kind` is dereferenced only without a structure, and in that case the first test has already
  // shown that it is set.
  const double a = o.structure ? o.structure->cell()[0] : o.lattice.value_or(kind->a);
  if (!o.structure && (!std::isfinite(a) || !(a >= 0.5 * kind->a && a <= 2 * kind->a)))
    return "lattice " + number(a) + " Angstrom: expected a value near " + number(kind->a) + " (half to twice it)";
  // 0 0 0 is named separately because it is all even with a sum of 0 and so meets the diamond rule
  // as worded. Of the others, 4 0 0 passes, 2 2 2 fails with its sum of 6, and 2 1 0 fails as
  // mixed.
  if (o.hkl == std::array<int, 3>{0, 0, 0} || (!o.structure && !MonoCrystal::diamond_allowed(o.hkl[0], o.hkl[1], o.hkl[2])))
    return "hkl " + indices(o.hkl) + ": not a reflection of the diamond structure (all odd, or all even with h+k+l = 4n)";
  for (int v : o.hkl)
    if (std::abs(v) > 40) return "hkl " + indices(o.hkl) + ": indices within -40 .. 40 expected";
  for (int v : o.reference)
    if (std::abs(v) > 1000) return "reference " + indices(o.reference) + ": indices within -1000 .. 1000 expected";
  if (!o.structure && !glitch_frame(a, o.hkl, o.reference, 0))
    return "reference " + indices(o.reference) + ": parallel to the reflection " + indices(o.hkl) +
           "; expected a direction with a part in the crystal's surface";
  if (const std::string p = range_problem(o); !p.empty()) return p;
  if (!o.structure) {
    // At 90 degrees the wavelength is 2d, with d = a / sqrt(h^2 + k^2 + l^2) in a cubic cell. For
    // a = 5.431 and 1 1 1 this is 12.398 * 1.732 / 10.862, about 1.98 keV. Testing kev_from is
    // enough, as kev_to is not below it.
    const double cutoff =
        kHcKeVAngstrom * std::sqrt(double(o.hkl[0] * o.hkl[0] + o.hkl[1] * o.hkl[1] + o.hkl[2] * o.hkl[2])) / (2 * a);
    if (o.kev_from < cutoff)
      return "energy " + number(o.kev_from) + " keV: below " + number(cutoff) + " keV, where " + o.crystal + " " +
             indices(o.hkl) + " reflects at 90 degrees";
  }
  if (!std::isfinite(o.scale) || std::fabs(o.scale) > kMaxGlitchScale)
    return "scale " + number(o.scale) + ": expected |s| <= " + number(kMaxGlitchScale);
  if (!std::isfinite(o.divergence_urad) || o.divergence_urad < 0 || o.divergence_urad > 1e5)
    return "divergence " + number(o.divergence_urad) + " microradians: expected 0 .. 100000";
  if (o.threads < 0 || o.threads > most_threads())
    return "threads " + std::to_string(o.threads) + ": expected 0 (one per core) .. " + std::to_string(most_threads());
  return azimuth_problem(o);
}

// Call only with options that glitch_options_problem has passed: the built-in kind is dereferenced
// here without a test.
std::optional<MonoCrystal> glitch_crystal(const GlitchOptions& o, double kev_max, std::string& error) {
  if (!o.structure) {
    const MonoCrystalKind kind = *mono_crystal_kind(o.crystal);
    return MonoCrystal(kind, o.lattice.value_or(kind.a));
  }
  std::optional<MonoCrystal> c;
  // Both reading the structure out of its model and building the crystal from it can throw; either
  // way the caller gets an error text instead of an exception.
  try {
    c.emplace(mono_structure(*o.structure, o.crystal, o.hkl), kev_max);
  } catch (const std::exception& e) {
    error = "crystal " + o.crystal + ": " + e.what();
    return std::nullopt;
  }
  if (!c->allowed(o.hkl)) {
    error = "hkl " + indices(o.hkl) + ": not a reflection of " + o.crystal + " (its structure factor is 0)";
    return std::nullopt;
  }
  if (!c->frame(o.hkl, o.reference, 0)) {
    error = "reference " + indices(o.reference) + ": parallel to the reflection " + indices(o.hkl) +
            "; expected a reciprocal-lattice vector with a part in the crystal's surface";
    return std::nullopt;
  }
  // The cut-off for any cell, cubic or not: the length of the reciprocal vector is 1/d, so hc /
  // (2d) becomes hc * |h| / 2.
  const Vec3 h = reciprocal_vector(c->reciprocal_basis(), o.hkl);
  const double cutoff = kHcKeVAngstrom * std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / 2;
  if (o.kev_from < cutoff) {
    error = "energy " + number(o.kev_from) + " keV: below " + number(cutoff) + " keV, where " + o.crystal + " " +
            indices(o.hkl) + " reflects at 90 degrees";
    return std::nullopt;
  }
  return c;
}

void choose_glitch_crystal(GlitchOptions& o, const std::string& name) {
  o.crystal = name;
  // Cleared before anything can return or throw, so no structure from an earlier choice stays
  // beside the new name.
  o.structure.reset();
  // Built-in names win: a file called Si in the working directory is not read.
  if (mono_crystal_kind(name)) return;
  // A name ending in .cif or .CIF goes to the reader even if no such file exists, so the caller
  // hears of an unreadable file and not of an unknown crystal. Other names count as files only if
  // one is there.
  const bool file_named = name.size() > 4 && (name.compare(name.size() - 4, 4, ".cif") == 0 ||
                                              name.compare(name.size() - 4, 4, ".CIF") == 0);
  std::error_code ec;
  if (!file_named && !std::filesystem::is_regular_file(name, ec)) return;  // refused by glitch_options_problem
  o.structure = Crystal::from_cif(name);
  o.crystal = std::filesystem::path(name).stem().string();
}

GlitchResult glitches(const GlitchOptions& o) {
  GlitchResult r;
  r.error = glitch_options_problem(o);
  if (!r.error.empty()) return r;
  // A measured energy E stands for E * (1 + s), so the reflections are tabled up to the largest
  // scale accepted: 21 keV for a range ending at 20.
  const std::optional<MonoCrystal> crystal = glitch_crystal(o, o.kev_to * (1 + kMaxGlitchScale), r.error);
  if (!crystal) return r;
  r.crystal = crystal->name();
  r.lattice = crystal->a();
  const GlitchSetup setup{*crystal,  o.hkl,     o.reference, o.azimuth, o.channel_cut,
                          o.kev_from, o.kev_to, o.scale,     o.divergence_urad * 1e-6};
  r.glitches = find_glitches(setup);
  r.kev = energies(o.kev_from, o.kev_to, o.kev_step);
  r.flux = relative_flux(r.glitches, r.kev);
  if (o.scan_azimuth) {
    const auto& s = *o.scan_azimuth;
    r.scan = scan_azimuth(setup, energies(s[0], s[1], s[2]), o.threads);
  }
  // Outputs come last, and `ok` rests on them alone: if a file cannot be written, `ok` is false
  // although the glitches and the curve are filled in.
  r.ok = write_outputs(o, r);
  return r;
}

std::string glitch_csv(const GlitchResult& r) {
  std::string out = "energy_kev,crystal,h,k,l,width_ev,depth,secondary_width_ev,share,chi\n";
  char line[200];
  for (const Glitch& g : r.glitches) {
    std::snprintf(line, sizeof line, "%.7f,%d,%d,%d,%d,%.4g,%.4g,%.4g,%.4g,%.4g\n", g.kev, g.crystal, g.g[0], g.g[1],
                  g.g[2], g.width_ev, g.depth, g.secondary_width_ev, g.share, g.chi);
    out += line;
  }
  return out;
}

std::string azimuth_scan_csv(const AzimuthScan& s) {
  std::string out = "azimuth_deg,lines,deepest,lost_ev\n";
  char line[120];
  // The columns of the scan run in parallel: entry i of each belongs to phi[i], and the length of
  // phi sets the number of rows.
  for (std::size_t i = 0; i < s.phi.size(); ++i) {
    std::snprintf(line, sizeof line, "%.6f,%d,%.4g,%.4g\n", s.phi[i], s.lines[i], s.deepest[i], s.lost_ev[i]);
    out += line;
  }
  return out;
}

}  // namespace korva::api
