// Far-field expansion of the events' outer tails in the calculated scan: each tail beyond its
// near zone as a series in 1/x, gathered on a hierarchy of step boxes and carried to the steps
// as local expansions (a one-sided fast multipole sum in each direction).
#pragma once
#include <cstdint>
#include <vector>

namespace korva {

struct ScanGrid;
struct ScanEvent;
struct Flank;

// Terms of the box expansions (multipole and local) and of one event's own series in 1/x.
inline constexpr int kBoxTerms = 40;
inline constexpr int kTailTerms = 8;
// Direct event-steps that one inner flank's local expansion on a box should replace at the least
// (a box costs about as much as a thousand vectorised direct steps).
inline constexpr std::int64_t kStepsPerInnerBox = 1024;

// One outer tail as sum_n a[n-1] / x^n, x the distance from the event in steps (positive on the
// side the tail goes), valid where |x| exceeds `radius` (steps).
struct TailSeries {
  int terms = 0;
  double a[kTailTerms] = {};
  double radius = 0;
};

// The outer tail of event e (steps of zsw per degree) as such a series, its Gaussian left out
// (the near zone covers where it is not below the smallest float).
TailSeries outer_tail_series(const ScanEvent& e, int nnn, double zsw);

// The boxes of one direction: box i of level l holds the virtual steps [i 64 2^l, (i+1) 64 2^l);
// virtual step v is the real step origin + v (tails going up the scan) or origin - v (going
// down). The boxes reach `margin` steps beyond both ends of the scan.
struct TailBoxes {
  std::int64_t origin = 0;
  std::int64_t leaves = 0;  // boxes of level 0
  int levels = 0;           // levels 0 .. levels-1; the top one has at most 4 boxes
  int direction = 1;        // +1: up the scan, -1: down
  std::int64_t virtual_step(std::int64_t real) const { return direction > 0 ? real - origin : origin - real; }
  std::int64_t real_step(std::int64_t v) const { return direction > 0 ? origin + v : origin - v; }
};

TailBoxes tail_boxes(const ScanGrid& grid, int direction);

// Whether events on this grid can have their outer tails expanded (long enough scans, and not
// so long that the boxes would take too much memory).
bool expansion_applies(const ScanGrid& grid);

// Decides whether the outer tail of e (made for this grid: the accumulator that takes e must have
// the same grid) is taken by the expansion: sets e.tail_level, e.d_begin
// and e.d_end (the steps still summed directly: the inner flank and the near zone, the event's
// box and the next at its level).
void plan_outer_tail(const ScanGrid& grid, int nnn, ScanEvent& e);

// The inner flank of e (whose beta and steps are set) the same way, with t = -x / c. Made for
// the tails' other direction: the first event's inner flank goes down the scan.
TailSeries inner_flank_series(const ScanEvent& e, int nnn, double zsw);

// Decides whether the far part of e's inner flank (beyond its near zone, before its cut at beta)
// is taken by local expansions of its series on whole boxes of steps: sets e.x_begin, e.x_end
// (those steps, real, whole boxes of 64; x_begin > x_end when none). The steps between them and
// the cut stay with the direct sum, so the cut is decided as without the expansion. The engine
// does not call it (on the bench decks the boxes' local expansions cost more than the direct
// steps they replace); the accumulation honours events planned with it.
// Only flanks whose expanded steps are at least steps_per_box times their boxes are taken.
void plan_inner_flank(const ScanGrid& grid, int nnn, ScanEvent& e, std::int64_t steps_per_box = kStepsPerInnerBox);

// Steps of [0, nstep] that event e gives to the expansion (0 when it is summed directly).
std::int64_t expanded_steps(const ScanGrid& grid, const ScanEvent& e);

// The multipoles of one direction's boxes while events stream in, and the far field they give
// at every step of the scan.
class TailSum {
public:
  TailSum() = default;
  TailSum(const ScanGrid& grid, int direction);
  // The real step that decides which slice of the scan adds event e (so that every box is
  // written by one thread, its events in their order).
  std::int64_t owner_step(const ScanEvent& e) const;
  void add(const ScanEvent& e, const TailSeries& s, double t_event);
  // Adds the local expansions of e's inner flank (going this direction; s its series) on those of
  // its boxes whose first step (held to [0, top]) lies in the real steps [k0, k1), so that each
  // box is written by one slice.
  void add_inner(const ScanEvent& e, const TailSeries& s, double t_event, std::int64_t k0, std::int64_t k1,
                 std::int64_t top);
  // Adds the far field at the steps (positions t[k] in steps from psia) into far[k].
  void evaluate(const std::vector<double>& t, std::vector<double>& far) const;
  const TailBoxes& boxes() const { return boxes_; }

private:
  TailBoxes boxes_;
  std::vector<std::vector<double>> multipoles_;  // per level: kBoxTerms per box
  // Per level, local expansions of the inner flanks on the boxes from the one of lo_leaf_ on.
  std::vector<std::vector<double>> inner_locals_;
  std::int64_t lo_leaf_ = 0;
};

}  // namespace korva
