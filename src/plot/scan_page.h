// The scan plot page of a run: title, information panel, calculated and measured scans, psi-lambda diagram.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/event_list.h"
#include "plot/plotter.h"
#include "textio/units.h"

namespace korva::plot {

// Calendar date and time shown in the panel (each shown as two digits with a leading zero).
struct PageClock {
  int day = 1, month = 1, year = 0;  // year: two digits (year modulo 100)
  int hour = 0, minute = 0, second = 0;
};

// Everything the page shows, as values of the run.
struct ScanPageInput {
  std::string title;               // 80 characters
  std::string azimuth;             // how psi is measured (reference, sense, offset); empty: not shown
  PageClock clock;                 // read once when the page is drawn
  std::int32_t h = 0, k = 0, l = 0;  // primary indices
  std::string radtype = "  ";      // "Cu", "Mo", "Ag", or "dl" (synchrotron or explicit wavelengths)
  std::int32_t radkind = 0;        // 0 tube (or explicit wavelengths), 1 or 2 synchrotron
  float lammin = 0, lammax = 0;    // wavelength band of the psi-lambda diagram, Angstrom
  float hw1 = 0, hw2 = 0;          // half widths of the two wavelength components, Angstrom
  float theta_prim = 0;            // mean primary Bragg angle, degrees
  float f = 0;                     // structure factor of the primary reflection
  float phi = 0;                   // its phase, degrees
  float zsw = 0;                   // scan steps per degree
  float psia = 0, psie = 0;        // scan range, degrees
  float psid = 0;                  // PsiD: psi offset of the diffractometer, degrees
  float diverp = 0, divers = 0;    // beam divergences, degrees
  float radius = 0;                // mosaic block radius, micrometres
  float eta = 0;                   // mosaic spread, degrees
  std::int32_t nnn = 0;            // phase shift interval factor (0: no interference term)
  float drumin = 0;                // listing threshold, counts per second
  float dru001 = 0;                // 0.01 drumin: threshold of the simulated scan, counts per second
  float zeimax = 0;                // top of the bands when > 0, counts per second
  std::int32_t havescan = 0;       // 1 when a measured scan was read
  std::vector<float> aint;         // calculated scan, steps 0..nstep, counts per second
  std::vector<float> aintm;        // measured scan, steps 0..nstep; 1.0E20: no value
  float Iprimscan = 0, Imaxcalc = 0, Imincalc = 0;  // calculated scan, counts per second
  float Imeasprim = 0, Imaxobs = 0, Iminobs = 0;    // measured scan, counts per second
  float sigmaxobs = 0, sigminobs = 0;               // errors of Imaxobs and Iminobs, counts per second
  std::int32_t psishift = 0;       // shift of the measured scan, steps
  // Psi-lambda table of the first pass; each row: azimuth about h* (radians), |h'*|^2, |h*|^2,
  // |h*| times the projection of h'* on h* (1/Angstrom^2), rho^2 (1/Angstrom^2), extinction code.
  std::vector<PsiLambdaRow> psilam;
  std::int32_t nlisted = 0;        // rows of the psi-lambda table
  std::int32_t ninrange = 0;       // events of the first pass with psi within psia - 5 .. psie + 5
};

// A branch of an event in the psi-lambda diagram: points in cm on the page.
struct DiagramBranch {
  std::vector<float> x, y;
};

// What the diagram draws for one row: the join of the two branch ends, then the branches.
struct DiagramRow {
  DiagramBranch plus, minus;  // psi+ and psi- branches, border moves applied
  bool joined = false;        // a stroke joins the last points of the two branches
  std::vector<float> beta, plus_x, minus_x;  // room for every step, kept from row to row
};

// Where the diagram places psi and lambda.
struct DiagramFrame {
  float psia = 0, psie = 0;      // degrees
  float xscale = 0;              // degrees per cm
  float lammin = 0, lammax = 0;  // Angstrom
  float psid = 0;                // degrees
  std::int32_t radkind = 0;      // folding of psi
};

// The wavelength steps of every branch, the same for every row: for each step with a positive
// wavelength lambda (Angstrom), s = 1/lambda as the terms the rows use (1/Angstrom^2) and the
// y of the step (cm).
// The vectors are filled up to a multiple of 4 with steps that no row reaches (NaN).
struct DiagramSteps {
  std::size_t count = 0;     // steps
  std::vector<float> s2;     // s * s
  std::vector<float> reach;  // 4 s s: a secondary vector reaches the Ewald sphere for |h'*|^2 up to this
  std::vector<float> y;      // cm
};
DiagramSteps diagram_steps(const DiagramFrame& frame);

// The two branches of one row of the psi-lambda table, with the border moves and the join;
// `out` keeps its memory for the next row.
void diagram_row(const DiagramFrame& frame, const DiagramSteps& steps, const PsiLambdaRow& row, DiagramRow& out);
DiagramRow diagram_row(const DiagramFrame& frame, const PsiLambdaRow& row);
// The same, step by step in scalar floats: what diagram_row computes four steps at a time,
// bit for bit (its reference in the tests, and its form where there are no vectors).
void diagram_row_by_steps(const DiagramFrame& frame, const DiagramSteps& steps, const PsiLambdaRow& row,
                          DiagramRow& out);

// True when the run draws the page: at least one event in the calculated scan and a
// calculated band of positive height.
bool page_is_drawn(std::int32_t nadded, float Imaxcalc, float Imincalc);

// Draws the whole page on the PostScript unit ("uplot") and returns the lines the page leaves
// for the print output. The rows of the psi-lambda diagram are drawn on `threads` threads (0:
// hardware concurrency); the page is the same for any number.
std::vector<PlotMessage> uplot(const ScanPageInput& in, textio::OutputUnit& page, int threads = 1);

}  // namespace korva::plot
