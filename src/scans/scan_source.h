// Where a measured scan comes from: the file, the selector after '#', and what the file holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace korva::scans {

// A measured-scan name FILE or FILE#SELECTOR[,key=value...]: the name is the file itself when
// a file of that whole name exists, otherwise it is cut at the first '#'.
struct ScanName {
  std::string file;
  std::string selector;  // what follows '#', empty without one
};
ScanName split_scan_name(std::string_view name);

// Largest measured-scan file read, bytes: far above any scan, far below the memory of a run.
constexpr std::uintmax_t kLargestScanFile = std::uintmax_t{256} << 20;

// Why the file of a measured scan cannot be read as one: not a regular file (a device, a FIFO,
// a folder) or larger than kLargestScanFile; empty when it can (or is not there: opening it says so).
std::string scan_file_problem(const std::string& path);

// What a file holds, told by its first bytes and not by its name.
enum class ScanContent { Spec, Hdf5, Other };

// The content of the first bytes of a file: the HDF5 signature (at 0, 512, 1024, ...), or a
// SPEC header ("#F", "#E" or "#S n" at the start of one of the first lines).
ScanContent sniff_scan_content(std::string_view head);
// The same for a file (Other when it cannot be read).
ScanContent sniff_scan_file(const std::string& path);

// The first bytes of a file that tell its content (empty when it cannot be read).
std::string scan_file_head(const std::string& path);

}  // namespace korva::scans
