// Report blocks of the crystal: space group, lattice, scattering tables, atoms, absorption.
#include "report/crystal_report.h"

#include <cmath>
#include <vector>

#include "crystal/spacegroup.h"
#include "textio/write.h"

namespace korva {

// Formats the crystal part of the listing: symmetry, cell, scattering tables, atoms and absorption
// go as fixed-column text to the output unit the caller passes in. A function here pairs a
// Fortran-style layout, kept as a function-local static and so built once, with a flat list of
// values that fill its fields in order. Number, order and kind of the values must therefore follow
// the layout, and a change to one needs the same change in the other. Where the list outruns the
// layout, as with symmetry operators and scattering curves, the last parenthesised group is used
// again on a new line.
void write_space_group(const Symmetry& symmetry, textio::OutputUnit& out) {
  static const textio::Layout centric(
      R"(" Space-group-Nr.   : ", I3, 5X, " Centrosymmetric     Space-group: ", A30)");
  static const textio::Layout acentric(
      R"(" Space-group-Nr.   : ", I3, 5X, " Non-Centrosymmetric Space-group: ", A30)");
  // Rows as A3, 3A2 joined by ","; ";  " after operators 1-3 of a line, ";" after the fourth,
  // nothing after the last.
  static const textio::Layout operators(
      R"(I3, " symmetry operators:", /, )"
      R"((3(A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";  "), )"
      R"(A3, 3A2, ",", A3, 3A2, ",", A3, 3A2, :, ";"))");
  textio::write(out, symmetry.ic == 1 ? centric : acentric, {symmetry.nr, symmetry.lattype});
  // The count comes first, then twelve texts per operator: for each of its three rows the
  // translation and the x, y and z terms. Four operators fill a line, so ns = 5 gives 61 values
  // and the fifth operator starts a second line.
  std::vector<textio::Value> values{symmetry.ns};
  for (int n = 0; n < symmetry.ns; ++n) {
    for (int i = 0; i < 3; ++i) {
      values.emplace_back(translation_text(symmetry.symt[n][i]));
      for (int j = 0; j < 3; ++j) values.emplace_back(matrix_term(symmetry.symr[n][i][j], "xyz"[j]));
    }
  }
  textio::write(out, operators, values);
}

void write_unknown_symbol(const std::string& symbol, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(" The chemical symbol: ", A4, " does not correspond to an", " atom/ion name", /, )"
      R"(" given in the Table 6.1.1.4 of the Internatio", "nal Tables for Crystallography,", /, )"
      R"(" Vol. C, p. 500 - 502")");
  textio::write(out, layout, {symbol4(symbol)});
}

void write_lattice_block(const Cell& cell, const CellMetric& m, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " Lattice constants input by the user:", /, 3F10.4, 2X, 3F10.2, /, )"
      R"(" Volume:", F12.4, /, /, " Reciprocal lattice constants:", /, 3F10.4, 2X, 3F10.2, /, )"
      R"(" Reciprocal volume:", F12.6)");
  textio::write(out, layout,
                {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, m.vol, m.astar, m.bstar,
                 m.cstar, m.alstar, m.bestar, m.gastar, m.rvol});
}

void write_scattering_block(const ScatteringTables& tables, float f000, textio::OutputUnit& out) {
  static const textio::Layout heading(
      R"(/, /, " Scattering factor tables: Int.", )"
      R"(" Tables for Crystallography, Vol. C, 219 - 222, 500 - 503")");
  static const textio::Layout table(
      R"(/, 1X, A4, ":", I3, " atoms with atomic number", I3, /, /, )"
      R"(" f':", F8.4, 5X, "f'':", F8.4, /, /, )"
      R"L(" f : (sin(theta)/lambda = 0., 0.1, 0.2, ... 5.9)", /, /, (10F7.3))L");
  static const textio::Layout f000_line(R"(/, " F000:", F8.2)");
  constexpr int kPrintedPoints = 120;  // every second of them: s = 0, 0.1, ..., 5.9
  textio::write(out, heading, {});
  for (int jf = 0; jf < tables.count(); ++jf) {
    // The atom count anz is a floating value but its field is I3, so it is rounded to the nearest
    // integer: 3.9999 prints as 4, where a plain cast would give 3.
    std::vector<textio::Value> values{symbol4(tables.atn[jf]),
                                      static_cast<std::int32_t>(std::lround(tables.anz[jf])),
                                      tables.nor[jf], tables.fjs[jf], tables.fj2s[jf]};
    // Index i stands for s = 0.05 i, so i = 0, 2, ..., 118 adds 60 values, printed as six lines of
    // ten. The curve must hold at least 119 points.
    for (int i = 0; i < kPrintedPoints; i += 2) values.emplace_back(tables.ff[jf][i]);
    textio::write(out, table, values);
  }
  textio::write(out, f000_line, {f000});
}

void write_atom_block(const AtomSites& atoms, const ScatteringTables& tables, const CellMetric& m,
                      textio::OutputUnit& out) {
  static const textio::Layout head(R"(/, " Atomic position and temperature parameters:")");
  static const textio::Layout atom(
      R"(/, 1X, A4, F9.6, 2X, 3F10.6, /, " beta:", 6F10.6, /, " u   :", 6F10.6)");
  constexpr float kU = 0.0506606f;  // 1/(2 pi^2)
  textio::write(out, head, {});
  const float as[3] = {m.astar, m.bstar, m.cstar};
  // Order of the six tensor components in bt and u: 11, 22, 33, 12, 13, 23. The pairs pick the two
  // reciprocal lengths that belong to a component.
  const int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int j = 0; j < atoms.count(); ++j) {
    // fnr numbers the scattering tables from 1 and is stored as a float. A number without a table,
    // such as 0, gives four blanks as the name instead of an access outside atn.
    const int jf = static_cast<int>(atoms.fnr[j]) - 1;
    const std::string name = jf >= 0 && jf < tables.count() ? tables.atn[jf] : std::string(4, ' ');
    const auto& b = atoms.bt[j];
    float u[6];
    // u_ij = beta_ij / (2 pi^2 a*_i a*_j), so the reciprocal lengths must not be zero. With
    // beta_11 = 0.01 and a* = 0.1 the result is u_11 = 0.0506606.
    for (int i = 0; i < 6; ++i) u[i] = b[i] * kU / (as[pairs[i][0]] * as[pairs[i][1]]);
    textio::write(out, atom,
                  {name, atoms.afact[j], atoms.xa[j][0], atoms.xa[j][1], atoms.xa[j][2], b[0], b[1], b[2],
                   b[3], b[4], b[5], u[0], u[1], u[2], u[3], u[4], u[5]});
  }
}

void write_absorption_gaps(const LinearAbsorption& absorption, textio::OutputUnit& out) {
  static const textio::Layout no_record(
      R"(" The linear absorption coefficient cannot be", " calculated for the atomic number ", I3)");
  static const textio::Layout outside(
      R"L(" The linear absorption coefficient cannot be", " calculated for ", A4, " (Z =", I3, ")",)L"
      R"L( " at the wavelength", F8.4, " Angstrom (no region of its absorption record)")L");
  for (const AbsorptionGap& gap : absorption.gaps) {
    // Only a wavelength outside the record's regions needs symbol and wavelength in the message;
    // any other reason is reported by atomic number alone.
    if (gap.reason == AbsorptionGap::Reason::WavelengthOutside)
      textio::write(out, outside, {gap.symbol, gap.z, gap.lambda});
    else
      textio::write(out, no_record, {gap.z});
  }
}

void write_density_and_absorption(float density, float mu, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " Density                                               :", F10.3, " g/cm -3", /,)"
      R"( " Linear absorption coefficient (I.T., 1962, III, 157ff):", F10.3, " cm -1")");
  textio::write(out, layout, {density, mu});
}

void write_absorption_warning(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " mue*radius is greater than 31.5,", /, " the absorption factor cannot be calculated",)"
      R"( /, " the absorption factor is set to 1.", /, /)");
  textio::write(out, layout, {});
}

// The layout has no leading line breaks and its label is padded to the width of the I.T. label in
// write_density_and_absorption, so the two coefficients line up when printed one after the other.
void write_dispersion_absorption(float mu, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(" Linear absorption coefficient (dispersion correction) :", F10.3, " cm -1", /, /)");
  textio::write(out, layout, {mu});
}

}  // namespace korva
