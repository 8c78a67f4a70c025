// Where a measured scan comes from: the file, the selector after '#', and what the file holds.
#include "scans/scan_source.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace korva::scans {

namespace {

// Splits a scan name into file and selector, checks that the path is fit to read, and tells the
// format from the content. For the format, scan_file_head reads the first block and
// sniff_scan_content searches it, so a signature or header beyond that block is not found. The
// file system queries take an error code and so report failure without throwing.
constexpr std::string_view kHdf5Signature{"\x89HDF\r\n\x1a\n", 8};
constexpr std::size_t kSniffBytes = 8192;   // bytes read to tell the content
constexpr int kSpecHeaderLines = 40;        // lines searched for a SPEC header

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool has_hdf5_signature(std::string_view head) {
  // The signature stands at 0 or after a user block of 512, 1024, 2048, ... bytes.
  for (std::size_t at = 0; at + kHdf5Signature.size() <= head.size(); at = at == 0 ? 512 : 2 * at)
    if (head.substr(at, kHdf5Signature.size()) == kHdf5Signature) return true;
  return false;
}

// "#F ...", "#E ..." or "#S <digit>..." at the start of a line.
bool is_spec_header_line(std::string_view line) {
  if (line.size() < 3 || line[0] != '#') return false;
  if ((line[1] == 'F' || line[1] == 'E') && (line[2] == ' ' || line[2] == '\t')) return true;
  if (line[1] != 'S' || (line[2] != ' ' && line[2] != '\t')) return false;
  // Blanks may be repeated before the scan number: "#S   12" passes, "#S x" does not.
  const std::size_t digit = line.find_first_not_of(" \t", 2);
  return digit != std::string_view::npos && std::isdigit(static_cast<unsigned char>(line[digit]));
}

bool has_spec_header(std::string_view head) {
  std::size_t start = 0;
  for (int n = 0; n < kSpecHeaderLines && start < head.size(); ++n) {
    std::size_t end = head.find('\n', start);
    // The last line may lack a newline or be cut by the end of the block; it is tested as it
    // stands.
    if (end == std::string_view::npos) end = head.size();
    if (is_spec_header_line(head.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

ScanName split_scan_name(std::string_view name) {
  const std::string whole(name);
  const std::size_t hash = whole.find('#');
  // The whole name is tried first, so an existing file "a#1.dat" is not cut. Otherwise
  // "a.spec#12,k=v" gives "a.spec" and "12,k=v", and any further '#' stays in the selector.
  if (hash == std::string::npos || is_regular_file(whole)) return {whole, {}};
  return {whole.substr(0, hash), whole.substr(hash + 1)};
}

std::string scan_file_problem(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return {};
  if (std::filesystem::is_directory(status)) return "it is a folder, not a file";
  if (!std::filesystem::is_regular_file(status)) return "not a regular file (a device, a FIFO or a socket)";
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // The limit itself is allowed: 268435456 bytes pass, one more does not. A size that cannot be
  // told is not reported as a problem.
  if (!ec && size > kLargestScanFile)
    return "the file holds " + std::to_string(size) + " bytes, more than the " + std::to_string(kLargestScanFile) +
           " (256 MB) a measured scan may hold";
  return {};
}

ScanContent sniff_scan_content(std::string_view head) {
  // HDF5 is tested first, because a user block ahead of the signature may hold text that looks
  // like a SPEC header.
  if (has_hdf5_signature(head)) return ScanContent::Hdf5;
  if (has_spec_header(head)) return ScanContent::Spec;
  return ScanContent::Other;
}

std::string scan_file_head(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::string head(kSniffBytes, '\0');
  f.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the block ends the read early; cutting to the count read drops the zero
  // padding.
  head.resize(static_cast<std::size_t>(f.gcount()));
  return head;
}

ScanContent sniff_scan_file(const std::string& path) { return sniff_scan_content(scan_file_head(path)); }

}  // namespace korva::scans
