// The azimuth frame of the instrument a measured-scan file comes from: reference H K L, psi sense and offset.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "engine/azimuth_frame.h"
#include "engine/primary.h"
#include "engine/psi_geometry.h"
#include "report/scan_orientation_report.h"
#include "scans/scan_orientation.h"

namespace korva {

// How the instrument counts psi, relative to You's (1999) azimuth psi_You about the same
// reference: psi_instrument = sense * psi_You + offset (degrees).
struct InstrumentAzimuth {
  std::optional<std::array<double, 3>> reference;  // H K L; none when the file names none
  int sense = 1;                                   // +1 You, diffcalc, hkl; -1 SPEC fourc, sixc, psic
  double offset = 0;                               // degrees
};

// The frame a file's orientation implies: its reference (SPEC g_haz g_kaz g_laz), SPEC's
// opposite sense or You's, and its offset.
InstrumentAzimuth instrument_azimuth(const scans::ScanOrientation& o);

// psi in the instrument's convention from You's psi, and back; degrees in (-180, 180].
double instrument_psi(const InstrumentAzimuth& frame, double psi_you_deg);
double you_psi(const InstrumentAzimuth& frame, double psi_instrument_deg);

// You's psi of a fourc position (tth, th, chi, phi in degrees; Busing and Levy's matrices with
// SPEC's beams) for a UB (1/Angstrom, row-major) and a reference H K L:
// the angle from unit(k_in + k_out) to the reference's part normal to Q, counted right-handed
// about Q (the wavelength does not enter). None when the reference lies along Q or is 0.
std::optional<double> fourc_you_psi(const std::array<double, 9>& ub, const std::array<double, 3>& reference,
                                    const std::array<double, 4>& angles_deg);

// The file's psi at the start of the scan, in its own sense, from its UB, reference and start
// angles (a fourc file with all three); none otherwise.
std::optional<double> start_psi(const scans::ScanOrientation& o);

// The run's psi frame once the measured scan's file is read: the file's instrument frame when
// the file names a usable reference and the deck's words (and so the options, which set them)
// give no part of the frame; else the given frame, or the built-in rule.
struct RunFrame {
  AzimuthChoice choice;     // the frame the passes use
  report::FileFrameUse use = report::FileFrameUse::NoReference;
  std::string why;          // Refused: why the file's reference cannot set psi
};
RunFrame frame_with_file(const AzimuthChoice& given, const scans::ScanOrientation& o, const ReciprocalMetric& g,
                         const PrimaryReflection& primary);

// Where a run's psi frame came from: "built-in", "deck" (the deck's words, or the options and
// arguments that set them), "SPEC #G" or "NeXus" (the measured scan's file).
std::string frame_source_name(const AzimuthChoice& used, const scans::ScanOrientation* file_frame);

}  // namespace korva
