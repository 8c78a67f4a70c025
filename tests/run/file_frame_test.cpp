// The psi frame a run takes from its measured scan's file, and the report line that says so.
#include <gtest/gtest.h>

#include "crystal/lattice.h"
#include "report/scan_orientation_report.h"
#include "run/instrument_azimuth.h"

using namespace korva;

namespace {

using Use = report::FileFrameUse;

// Built on the first call and then shared by reference. The cell is cubic, so directions h k l
// stand to each other as in plain Cartesian axes: 1 0 0 and 0 1 0 are perpendicular to 0 0 4, and
// 0 0 2 is parallel to it.
const ReciprocalMetric& silicon() {
  static const ReciprocalMetric g = reciprocal_metric(cell_metric(Cell{5.4309f, 5.4309f, 5.4309f, 90, 90, 90}));
  return g;
}

// Sets l alone; h and k stay at the defaults of PrimaryReflection.
PrimaryReflection si004() {
  PrimaryReflection p;
  p.l = 4;
  return p;
}

// Leaves the offset at its default, which the expected frames below show as 0; a test that needs
// another one sets it afterwards.
scans::ScanOrientation file(scans::OrientationSource source, std::optional<std::array<double, 3>> reference,
                            scans::PsiSense sense) {
  scans::ScanOrientation o;
  o.source = source;
  o.reference = reference;
  o.sense = sense;
  return o;
}

// A complete frame, for what the deck gives as well as for what the run should end up with. A
// default AzimuthChoice stands for nothing given.
AzimuthChoice choice(std::optional<std::array<double, 3>> reference, int sense, double offset) {
  AzimuthChoice c;
  c.reference = reference;
  c.sense = sense;
  c.offset = offset;
  return c;
}

}  // namespace

// Frames are never mixed: as soon as the deck gives a reference, a sense or an offset, its frame
// is used whole. With a sense of -1 alone, the file's reference 1 0 0 is not filled in and the
// reference stays empty.
TEST(FileFrame, TheFilesFrameUnlessTheDeckGivesOne) {
  constexpr auto spec = scans::OrientationSource::SpecGeometry;
  constexpr auto nexus = scans::OrientationSource::NexusSample;
  constexpr auto opposite = scans::PsiSense::Opposite;
  constexpr auto you = scans::PsiSense::You;
  // x and y can set the zero of psi about 0 0 4. along_h has no component perpendicular to that
  // axis, so it fixes no azimuth and has to be refused.
  const std::array<double, 3> x{1, 0, 0}, y{0, 1, 0}, along_h{0, 0, 2};
  struct Case {
    const char* what;
    scans::ScanOrientation file;
    AzimuthChoice given;
    Use use;
    // Stays at the default when the file names no reference or its reference is refused, which
    // means the built-in rule.
    AzimuthChoice used;
    const char* source;
    const char* line;  // the start of the report line
  } cases[] = {
      {"SPEC with a reference, nothing given", file(spec, x, opposite), {}, Use::Taken, choice(x, -1, 0), "SPEC #G",
       " psi frame: the file's (reference 1 0 0, sense -1, offset 0 degrees): the calculated psi is counted as the "
       "measured scan's"},
      {"the deck's reference wins", file(spec, x, opposite), choice(y, 1, 0), Use::GivenFrame, choice(y, 1, 0),
       "deck",
       " psi frame: the deck's or the options' (reference 0 1 0, sense +1, offset 0 degrees), not the file's "
       "(reference 1 0 0, sense -1, offset 0 degrees): the measured psi is taken as counted in the deck's frame"},
      {"a sense alone is given too", file(spec, x, opposite), choice(std::nullopt, -1, 0), Use::GivenFrame,
       choice(std::nullopt, -1, 0), "deck", " psi frame: the deck's or the options' (reference none (the built-in"},
      {"an offset alone", file(spec, x, opposite), choice(std::nullopt, 1, 2.5), Use::GivenFrame,
       choice(std::nullopt, 1, 2.5), "deck", " psi frame: the deck's or the options' (reference none (the built-in "
       "rule), sense +1, offset 2.5 degrees)"},
      {"NeXus names no reference", file(nexus, std::nullopt, you), {}, Use::NoReference, {}, "built-in",
       " psi frame: the file names no azimuthal reference: psi is counted by the built-in rule (give the "
       "instrument's reference, sense and offset to line the scan up)"},
      {"a NeXus reference with You's sense", file(nexus, y, you), {}, Use::Taken, choice(y, 1, 0), "NeXus",
       " psi frame: the file's (reference 0 1 0, sense +1, offset 0 degrees)"},
      {"a reference along h", file(spec, along_h, opposite), {}, Use::Refused, {}, "built-in",
       " warning: scan.spec: the file's azimuthal reference 0 0 2 cannot set psi ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunFrame f = frame_with_file(c.given, c.file, silicon(), si004());
    EXPECT_EQ(f.use, c.use);
    EXPECT_EQ(f.choice.reference, c.used.reference);
    EXPECT_EQ(f.choice.sense, c.used.sense);
    EXPECT_EQ(f.choice.offset, c.used.offset);
    // A reason is given exactly when the file's frame is refused, and is empty otherwise.
    EXPECT_EQ(f.why.empty(), c.use != Use::Refused);
    // The file is passed only if its frame was taken; otherwise the name has to come from the
    // choice alone, as "deck" or "built-in".
    EXPECT_EQ(frame_source_name(f.choice, f.use == Use::Taken ? &c.file : nullptr), c.source);
    const std::string line = report::file_frame_line("scan.spec", c.file, f.use, f.choice, f.why);
    // Compares only as many characters as the case lists, so an entry may stop in the middle of
    // the sentence.
    EXPECT_EQ(line.substr(0, std::string(c.line).size()), c.line) << line;
    // The listed start ends at the opening bracket, so the reason inside it and the fallback after
    // it are checked here.
    if (c.use == Use::Refused) {
      EXPECT_NE(line.find(f.why), std::string::npos) << line;
      EXPECT_NE(line.find("): psi is counted by the built-in rule"), std::string::npos) << line;
    }
  }
}

// The file's offset has to reach the frame unchanged, next to the sense of -1 that Opposite stands
// for; the cases above only have files with offset 0.
TEST(FileFrame, AnOffsetOfTheFileIsKept) {
  scans::ScanOrientation o = file(scans::OrientationSource::SpecGeometry, std::array<double, 3>{1, 0, 0},
                                  scans::PsiSense::Opposite);
  o.offset = 180;
  const RunFrame f = frame_with_file({}, o, silicon(), si004());
  ASSERT_EQ(f.use, Use::Taken);
  EXPECT_EQ(f.choice.offset, 180.0);
  EXPECT_EQ(f.choice.sense, -1);
}
