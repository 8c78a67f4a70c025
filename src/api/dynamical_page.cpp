// The dynamical model's page: the secondaries' runs of steps found in the result, and the files.
#include "api/dynamical_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plot/dynamical_page.h"
#include "run/page_conversion.h"
#include "textio/atomic_file.h"
#include "textio/read.h"

namespace korva::api {

namespace {

// The page's line on the plate and the wave. A plate without a thickness reads "semi-infinite".
// The caller passes the result's used options, so a thickness or surface taken from the deck shows
// here too.
std::string plate_line(const Model& model, const DynamicalOptions& o) {
  char buf[256];
  const std::string thickness = o.thickness_um ? [&] {
    char t[48];
    std::snprintf(t, sizeof t, "%g micrometres", *o.thickness_um);
    return std::string(t);
  }() : std::string("semi-infinite");
  std::snprintf(buf, sizeof buf, "model: dynamical;  plate %s;  %s;  %s wave;  %.6f Angstrom;  |beta| <= %g |chi_0|, N <= %d",
                thickness.c_str(), o.surface ? "asymmetric surface" : "symmetric Bragg case", o.polarisation.c_str(),
                model.wavelength(), o.window, o.max_beams);
  return buf;
}

// Every run of consecutive steps that solved a secondary, marked at its middle; its share is the
// largest change of the primary over the run, of the largest over all runs.
std::vector<plot::DynamicalMark> secondary_marks(const DynamicalResult& r) {
  // Entries power_first[i] up to but not including power_first[i + 1] belong to step i, so
  // power_first must hold one entry more than psi.
  const std::size_t steps = r.psi.size();
  // For each beam, the steps that solved it. They are filled in step order, so every list is
  // ascending, which the search for runs below relies on. Beams 0 and 1 keep empty lists and get
  // no marks.
  std::vector<std::vector<std::size_t>> steps_of(r.beams.size());
  for (std::size_t i = 0; i < steps; ++i)
    for (std::size_t e = r.power_first[i]; e < r.power_first[i + 1]; ++e)
      if (r.power_beam[e] >= 2) steps_of[static_cast<std::size_t>(r.power_beam[e])].push_back(i);
  std::vector<plot::DynamicalMark> marks;
  double largest = 0;
  for (std::size_t b = 2; b < r.beams.size(); ++b) {
    const std::vector<std::size_t>& s = steps_of[b];
    // Splits the list wherever step numbers skip: steps 4, 5, 6, 9 give one run 4 to 6 and another
    // of step 9 alone. One beam can therefore have several marks.
    for (std::size_t first = 0; first < s.size();) {
      std::size_t last = first;
      while (last + 1 < s.size() && s[last + 1] == s[last] + 1) ++last;
      // The absolute difference from the two-beam level, so a dip counts like a peak of the same
      // size. It uses the plain reflectivity even when the page plots the integrated one.
      double change = 0;
      for (std::size_t n = first; n <= last; ++n)
        change = std::max(change, std::fabs(r.reflectivity[s[n]] - r.two_beam_reflectivity));
      plot::DynamicalMark m;
      m.psi = 0.5 * (r.psi[s[first]] + r.psi[s[last]]);
      m.share = change;
      m.h = r.beams[b][0];
      m.k = r.beams[b][1];
      m.l = r.beams[b][2];
      marks.push_back(m);
      largest = std::max(largest, change);
      first = last + 1;
    }
  }
  // Changes of 0.02 and 0.08 become shares of 0.25 and 1. When no run changes the primary at all,
  // every share is 1, which avoids dividing by zero.
  for (plot::DynamicalMark& m : marks) m.share = largest > 0 ? m.share / largest : 1.0;
  // The marks were gathered beam by beam, so they are not yet in order of psi.
  std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.psi < b.psi; });
  return marks;
}

}  // namespace

std::string dynamical_page_text(const Model& model, const DynamicalResult& r) {
  const DynamicalOptions& o = r.used;
  const std::vector<plot::DynamicalMark> marks = secondary_marks(r);
  // An empty integrated curve means a run without rocking. With rocking the two-beam level is
  // passed as NaN, because it is a plain reflectivity and not in the units of the integrated
  // curve.
  const bool integrated = !r.integrated.empty();
  const auto h = model.primary();
  plot::DynamicalPageInput in{std::string(textio::trim_right(model.title())),
                              h[0],
                              h[1],
                              h[2],
                              plate_line(model, o),
                              r.psi,
                              integrated ? r.integrated : r.reflectivity,
                              integrated,
                              integrated ? std::numeric_limits<double>::quiet_NaN() : r.two_beam_reflectivity,
                              marks};
  textio::StringOutput page;
  plot::draw_dynamical_page(in, page);
  return page.text();
}

DynamicalPageFiles write_dynamical_page(const Model& model, const DynamicalResult& r, const std::string& path,
                                        bool convert) {
  DynamicalPageFiles files;
  const textio::FileWrite w = textio::write_file_whole(path, dynamical_page_text(model, r));
  if (!w) throw Error("cannot write the page '" + path + "': " + w.why);
  files.written.push_back(path);
  // Reached only once the new page is on disk; a failed write throws before any conversion is made
  // or removed.
  if (!convert) {
    remove_page_conversions(path);
    return files;
  }
  const PageConversion c = convert_page(path);
  files.written.insert(files.written.end(), c.written.begin(), c.written.end());
  // A conversion that did not work is passed on as a note here, not thrown: the page itself has
  // been written.
  files.note = c.note;
  return files;
}

}  // namespace korva::api
