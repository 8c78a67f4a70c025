// The text of an input deck made from a CIF.
#include "cif/deck_content.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace korva::cif {

namespace {

constexpr double kDen = gemmi::Op::DEN;

// The shortest text that reads back as the same 32-bit float, the deck's number type.
std::string number(double v) {
  char buf[32];
  const float f = static_cast<float>(v) == 0.0f ? 0.0f : static_cast<float>(v);  // no "-0"
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += '.';
  return s;
}

// Item 7b: t1 s11 s12 s13 t2 s21 s22 s23 t3 s31 s32 s33.
std::string operator_line(const gemmi::Op& op) {
  std::ostringstream line;
  for (int i = 0; i < 3; ++i) {
    if (i) line << "   ";
    line << number(op.tran[i] / kDen);
    for (int j = 0; j < 3; ++j) line << ' ' << op.rot[i][j] / gemmi::Op::DEN;
  }
  return line.str();
}

std::string joined(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s += (s.empty() ? "" : "  ") + number(v);
  return s;
}

}  // namespace

std::string deck_text(const DeckContent& d) {
  std::ostringstream out;
  out << d.title.substr(0, 80) << '\n' << d.page_name << '\n';
  out << joined({d.cell[0], d.cell[1], d.cell[2], d.cell[3], d.cell[4], d.cell[5]}) << '\n';
  out << d.radiation.line << '\n';
  out << joined({d.beam[0], d.beam[1], d.beam[2], d.beam[3], d.beam[4]}) << '\n';
  out << number(d.psia) << "  " << number(d.psie) << "  " << number(d.steps_per_degree) << "  0  "
      << number(d.threshold) << "  0." << (d.relative_threshold ? "  relative" : "") << '\n';
  const DeckSymmetry& s = d.symmetry;
  out << (s.nr ? s.nr : 231) << "  " << d.atoms.size() << "  " << d.tables.size() << '\n';
  if (!s.nr) {
    out << s.ic << "  " << s.ops.size() << '\n';
    for (const gemmi::Op& op : s.ops) out << operator_line(op) << '\n';
  }
  for (std::size_t j = 0; j < d.tables.size(); ++j) {
    if (j < d.dispersion.size()) {
      char line[64];  // item 8 is read as A4, 2F10.4
      std::snprintf(line, sizeof line, "%-4s%10.4f%10.4f", d.tables[j].c_str(), d.dispersion[j][0], d.dispersion[j][1]);
      out << line << '\n';
    } else {
      out << d.tables[j] << '\n';
    }
  }
  for (const DeckAtom& a : d.atoms) {
    out << "  " << a.table << "  " << joined({a.site_factor, a.xyz[0], a.xyz[1], a.xyz[2]}) << '\n';
    out << joined({a.betas[0], a.betas[1], a.betas[2], a.betas[3], a.betas[4], a.betas[5]}) << '\n';
  }
  out << d.hkl[0] << "  " << d.hkl[1] << "  " << d.hkl[2] << "  0.  0.  " << number(d.psia) << "  "
      << number(d.psia) << '\n';
  return out.str();
}

}  // namespace korva::cif
