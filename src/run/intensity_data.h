// The run-state record: everything that more than one computing routine of a run shares.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korva {

constexpr int kMaxOps = 24;          // stored symmetry operators
constexpr int kMaxListed = 600;      // listed events per wavelength pass
constexpr int kFormCoefficients = 14;  // per scattering-factor table: 9 Gaussian, 4 high-angle, s_lim
constexpr int kCurvePoints = 121;    // slots of the printed scattering-factor curve
constexpr int kExtRows = 301, kExtCols = 19;  // primary-extinction table

// Texts of fixed width, blank-padded.
inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// One row of the psi-lambda table: fields 21-26 of a listed event of the first pass.
using PsiLambdaRow = std::array<float, 6>;

// The state of one run, created fresh by `korva` and passed by reference.
// Array indices are 0-based in code; table numbers (`fnr`) keep the deck's 1-based values.
struct intensity_data {
  // --- input deck (names of the input description)
  std::string title = blanks(80);
  std::string dname1 = blanks(72);   // PostScript file name
  std::string dname2 = blanks(72);   // measured-scan file name
  float a = 0, b = 0, c = 0;              // Angstrom
  float alpha = 0, beta = 0, gamma = 0;   // degrees
  float diverp = 0, divers = 0;      // beam divergences, degrees
  float rkugel = 0;                  // crystal radius: micrometres as read, cm after item 5
  float radius = 0;                  // mosaic-block radius, micrometres
  float eta = 0;                     // mosaic spread, degrees
  float psia = 0, psie = 0, zsw1 = 0;  // psi range (degrees), steps per degree
  std::int32_t nnn = 0;              // interference-term interval indicator
  float drumin = 0, zeimax = 0;      // listing threshold (cps), plot maximum
  std::int32_t nr = 0, na = 0, nf = 0, ic = 0, ns = 0;
  std::int32_t h = 0, k = 0, l = 0;  // primary reflection
  float f = 0, phi = 0;              // its |F| and phase (degrees); 0 0: computed
  float psi1 = 0, psi2 = 0;          // psi interval of the measured primary intensity
  std::array<float, 9> ub{};         // orientation matrix ub1..ub9

  // --- derived while reading
  float dru001 = 0, zsw = 0;
  std::int32_t ipsi1 = 0, ipsi2 = 0;
  float phirad = 0;                  // primary phase, radians

  // --- radiation (item 4 and the set-up)
  std::string radtype = "  ";        // "Cu", "Mo", "Ag" or "dl"
  std::int32_t radkind = 0;          // 0 tube/explicit, 1 or 2 synchrotron
  float alam1 = 0, dlam1 = 0, flam1 = 0;
  float alam2 = 0, dlam2 = 0, flam2 = 0;
  float tubeconst = 0, cos2thm = 0;
  float I0 = 0;                      // incident intensity, counts / (cm^2 s)
  float pol = 0;
  float amono = 0, fmono = 0;
  std::int32_t hmono = 0, kmono = 0, lmono = 0;
  float thmono = 0, darwin = 0;      // radians; Darwin width
  float lam = 0, dlam = 0, wgt = 0;  // current wavelength pass
  float lammin = 0, lammax = 0, hw1 = 0, hw2 = 0;
  float relam = 0;                   // cm^-1 per unit of |F|
  float xsect = 0, vsample = 0;      // cm^2, cm^3
  float tblock = 0;                  // mean path through a mosaic block, cm

  // --- symmetry
  std::string lattype = blanks(30);
  std::int32_t latmult = 1;
  std::array<std::array<std::array<float, 3>, 3>, kMaxOps> symr{};  // symr[n][i][j] = s_ij
  std::array<std::array<float, 3>, kMaxOps> symt{};                 // symt[n][i] = t_i

  // --- crystal arrays (room for 4 x na atoms)
  std::vector<float> fnr, afact;                  // per atom
  std::vector<std::array<float, 3>> xa;           // per atom: x, y, z
  std::vector<std::array<float, 6>> bt;           // per atom: beta11 .. beta23
  std::vector<std::string> atn;                   // per table: 4 characters
  std::vector<std::array<float, kFormCoefficients>> formfa;
  std::vector<float> fjs, fj2s, anz;              // per table: f', f'', atoms in the cell
  std::vector<std::int32_t> nor;                  // per table: atomic number
  std::vector<std::array<float, kCurvePoints>> ff;  // per table: printed curve
  float f000 = 0;

  // --- cell metric
  float vol = 0, rvol = 0;
  float astar = 0, bstar = 0, cstar = 0;
  float cosalstar = 0, cosbestar = 0, cosgastar = 0;
  float alstar = 0, bestar = 0, gastar = 0;  // degrees, report only
  float stlprim = 0, dprim = 0;

  // --- structure factor work space (sized na / nf; reused by every call)
  std::vector<double> fc_a, fc_b, fc_f;
  float fimag = 0;                   // imaginary part of the last F computed

  // --- absorption
  float mu = 0, density = 0, muer = 0;  // cm^-1, g/cm^3, mue*radius
  bool absorption_warned = false;

  // --- primary extinction working table
  std::vector<float> extab;          // kExtRows x kExtCols, filled by chuk1

  // --- scan arrays
  std::int32_t nstep = 0;
  std::vector<float> aint;           // calculated scan, 0..nstep
  std::vector<float> aintm;          // measured scan, 1.0E20 marks "no value"
  std::int32_t nadded = 0;           // events added to aint

  // --- flags
  std::int32_t ios = 0, ierr = 0, havescan = 0, ubread = 0;

  // --- measured primary intensity and its error (set by the measured-scan part)
  float pmeas = 0, pmeaserr = 0;

  // --- engine results that outlive the passes
  std::int32_t npass = 0;
  float thetasum = 0;                // sum of primary Bragg angles, degrees
  float icalcsum = 0;                // sum of calculated primary intensities
  float refx = 0, refy = 0, refz = 0, rstar = 0;  // reference direction
  std::array<float, 3> qsign{};      // sign vector r x (h, k, l)
  float psid = 0;                    // psi offset from the orientation matrix, degrees
  std::int32_t ninrange1 = 0, nlisted1 = 0;  // counts of pass 1
  std::vector<PsiLambdaRow> psilam;  // psi-lambda table of pass 1

  // --- zeit: first call of the run
  bool zeit_started = false;
  std::int32_t zeit_day = 0, zeit_secs = 0;
  double zeit_clock0 = 0;
};

}  // namespace korva
