// The cell against the space group's operators: every crystal system, the tolerance, settings.
#include <gtest/gtest.h>

#include <string>

#include "crystal/cell_symmetry.h"
#include "crystal/spacegroup.h"

namespace korva {
namespace {

// Runs one parameterised check over a list of cells, each paired with a space group number. The
// group's operators are looked up, the cell is compared with them, and the outcome must be either
// no mismatch or one naming the expected crystal system with a deviation above the tolerance.
struct CellCase {
  // Becomes the suffix of the generated test name, so it must be unique in the list and use only
  // letters, digits and underscores.
  const char* name;
  int group;
  // Three edges, then three angles in degrees.
  Cell cell;
  const char* mismatch_system;  // nullptr: the cell fits the group
};

class CellSymmetry : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellSymmetry, WarnsOnlyWhenAnOperatorChangesTheMetric) {
  const CellCase& c = GetParam();
  const auto m = cell_symmetry_mismatch(c.cell, select_space_group(c.group));
  if (c.mismatch_system == nullptr) {
    // The streamed operands are evaluated only when the check fails, that is when m holds a
    // mismatch, so an empty m is not dereferenced.
    EXPECT_FALSE(m) << m->system << " " << m->deviation;
  } else {
    // ASSERT leaves the test here when m is empty; the two checks below dereference it.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->system, c.mismatch_system);
    EXPECT_GT(m->deviation, kCellSymmetryTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Crystal, CellSymmetry,
    ::testing::Values(
        CellCase{"CubicFits", 227, {5.4309f, 5.4309f, 5.4309f, 90, 90, 90}, nullptr},
        CellCase{"CubicCommaTypo", 216, {5.6533f, 5.0f, 6533.0f, 90, 90, 90}, "cubic"},
        CellCase{"CubicEdgeOffByAThousandth", 230, {12.38f, 12.38f, 12.40f, 90, 90, 90}, "cubic"},
        CellCase{"CubicEdgeWithinTolerance", 230, {12.380f, 12.380f, 12.383f, 90, 90, 90}, nullptr},
        CellCase{"CubicAngleOff", 225, {5.64f, 5.64f, 5.64f, 90, 90, 90.5f}, "cubic"},
        CellCase{"HexagonalFits", 194, {3.21f, 3.21f, 5.21f, 90, 90, 120}, nullptr},
        CellCase{"HexagonalGamma90", 194, {3.21f, 3.21f, 5.21f, 90, 90, 90}, "hexagonal"},
        CellCase{"TrigonalFits", 164, {4.06f, 4.06f, 6.05f, 90, 90, 120}, nullptr},
        CellCase{"TrigonalAEqualsBBroken", 164, {4.06f, 4.1f, 6.05f, 90, 90, 120}, "trigonal"},
        // The table's rhombohedral groups are on rhombohedral axes: a hexagonal cell does not fit.
        CellCase{"RhombohedralFits", 167, {5.128f, 5.128f, 5.128f, 55.28f, 55.28f, 55.28f}, nullptr},
        CellCase{"RhombohedralGivenHexagonalAxes", 167, {4.759f, 4.759f, 12.99f, 90, 90, 120},
                 "trigonal (rhombohedral axes)"},
        CellCase{"TetragonalFits", 136, {4.594f, 4.594f, 2.959f, 90, 90, 90}, nullptr},
        CellCase{"TetragonalAB", 136, {4.594f, 4.7f, 2.959f, 90, 90, 90}, "tetragonal"},
        CellCase{"OrthorhombicFits", 62, {5.0f, 6.0f, 7.0f, 90, 90, 90}, nullptr},
        CellCase{"OrthorhombicBeta", 62, {5.0f, 6.0f, 7.0f, 90, 95, 90}, "orthorhombic"},
        CellCase{"MonoclinicFits", 14, {5.15f, 5.21f, 5.31f, 90, 99.2f, 90}, nullptr},
        CellCase{"MonoclinicGamma", 14, {5.15f, 5.21f, 5.31f, 90, 99.2f, 92}, "monoclinic"},
        CellCase{"TriclinicAnything", 2, {5.0f, 6.0f, 7.0f, 80, 95, 100}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korva
