// Angle conversions and the rounded constants that the reports depend on, each defined once.
#pragma once

namespace korva {

// The deck's own conversion factors (rounded as the reports were always computed with them).
inline constexpr double kRadiansPerDegree = 0.0174533;
inline constexpr double kDegreesPerRadian = 57.29578;
inline constexpr float kRadiansPerDegreeF = 0.0174533f;
inline constexpr float kDegreesPerRadianF = 57.29578f;
// Half a degree in radians (pi/360), for half-widths given in degrees.
inline constexpr double kRadiansPerHalfDegree = 0.00872665;
// (180/pi)^2, converting a squared angle from radians to degrees.
inline constexpr double kSquareDegreesPerSquareRadian = 3282.806;

// Rounded pi values of the 32-bit programme.
inline constexpr float kPiF = 3.1415927f;
inline constexpr float kTwoPiF = 6.2831855f;
inline constexpr float kHalfPiF = 1.5707963f;
inline constexpr double kPiRounded = 3.1415927;      // in double formulas
inline constexpr double kTwoPiRounded = 6.2831855;   // in double formulas

// Full-precision pi, for geometry that is not tied to a printed figure, and degrees per radian.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kDegreesPerRadianExact = 57.29577951308232;
// Pi to 14 decimals, as the beam cross-section and the crystal volume were always formed.
inline constexpr double kPi14 = 3.14159265358979;

}  // namespace korva
