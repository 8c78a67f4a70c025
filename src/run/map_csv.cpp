// The event curves of a psi-energy map as comma-separated values, one line per point.
#include "run/map_csv.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/work_pool.h"
#include "report/azimuth_report.h"

namespace korva {

namespace {

// Also the unit of turn-taking in write_map_csv: 40000 points make three blocks, 0 to 16383, 16384
// to 32767 and 32768 to 39999. Another value changes the gzip members, but not the text they
// unpack to.
constexpr std::size_t kBlockPoints = 16384;  // points formatted (and compressed) as one block

void put_int(std::string& out, long v) {
  // A 64-bit long needs at most 20 characters with its sign, so to_chars cannot run out of room
  // here.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// As printf's %.<decimals>f and %.6g of the value.
void put_fixed(std::string& out, double v, int decimals) {
  char buf[64];
  // to_chars ignores the locale, so the decimal sign stays a point and cannot be mistaken for the
  // comma between columns.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

void put_general6(std::string& out, double v) {
  char buf[64];
  // Six significant digits, with an exponent where it is needed: 1234567 becomes 1.23457e+06.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

// The block as one gzip member.
bool gzip_member(const std::string& text, std::string& out) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer; members of that kind
  // may follow each other in one file.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The single deflate call below has to finish the stream, so the buffer gets the worst-case size
  // first and is cut to the bytes produced afterwards.
  out.resize(deflateBound(&z, static_cast<uLong>(text.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

std::string map_csv_header() {
  return "curve,h,k,l,hc,kc,lc,direction,energy_kev,wavelength_angstrom,psi_deg,gain_cps,loss_cps,strength_cps,"
         "fwhm_deg\n";
}

void append_map_csv_lines(const EnergyMap& m, std::size_t first, std::size_t end, std::string& out) {
  for (std::size_t i = first; i < end; ++i) {
    // Points refer to their curve and energy by index: the h, k, l columns and the direction come
    // from the curve's entry, and keV and wavelength from the energy's, so they repeat from line
    // to line. The order of output must match map_csv_header.
    const int c = m.curve[i], e = m.energy[i];
    for (long v : {long(c), long(m.h[c]), long(m.k[c]), long(m.l[c]), long(m.hc[c]), long(m.kc[c]), long(m.lc[c]),
                   long(m.direction[c])}) {
      put_int(out, v);
      out += ',';
    }
    put_fixed(out, m.kev[e], 5);
    out += ',';
    put_fixed(out, m.wavelength[e], 6);
    out += ',';
    put_fixed(out, m.psi[i], 4);
    out += ',';
    put_general6(out, m.gain[i]);
    out += ',';
    put_general6(out, m.loss[i]);
    out += ',';
    put_general6(out, m.strength[i]);
    out += ',';
    put_fixed(out, m.fwhm[i], 5);
    out += '\n';
  }
}

namespace {
// The header, after a comment line on the azimuth frame when one was chosen.
std::string map_csv_head(const EnergyMap& m) {
  if (!m.azimuth.given()) return map_csv_header();
  return "# " + azimuth_frame_summary(m.azimuth) + "\n" + map_csv_header();
}
}  // namespace

std::string map_csv(const EnergyMap& m) {
  std::string out = map_csv_head(m);
  append_map_csv_lines(m, 0, m.points(), out);
  return out;
}

bool csv_wants_gzip(const std::string& name) {
  // The test is case-sensitive and needs something before the ending: "map.csv.gz" passes, while
  // ".gz" alone and "MAP.GZ" do not.
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0;
}

std::string write_map_csv(const EnergyMap& m, const std::string& path, bool gzip, int threads) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return "cannot write the CSV file " + path + ": " + std::strerror(errno);
  // Cleared so that the closing message gives a system reason only when a later call has set one.
  errno = 0;
  const std::size_t n = m.points();
  // Rounded up, so 16385 points give two blocks; an empty map still gets block 0, which carries
  // the header.
  const std::size_t blocks = std::max<std::size_t>(1, (n + kBlockPoints - 1) / kBlockPoints);
  const int t = std::max(1, std::min<int>(thread_count(threads), static_cast<int>(blocks)));
  // Thread s formats blocks s, s + t, ... (the header before block 0) and writes each in its
  // turn, so that formatting goes on while earlier blocks are written.
  std::mutex turn_mutex;
  std::condition_variable turn_changed;
  // The number of the next block to be written; turn_mutex guards it together with failed.
  std::size_t turn = 0;
  bool failed = false;
  auto work = [&](int slot) {
    std::string text, packed;
    for (std::size_t b = slot; b < blocks; b += t) {
      text.clear();
      if (b == 0) text = map_csv_head(m);
      append_map_csv_lines(m, b * kBlockPoints, std::min(n, (b + 1) * kBlockPoints), text);
      // Compression happens before the lock is taken, so that only the writing itself is serial.
      const bool packed_ok = !gzip || gzip_member(text, packed);
      const std::string& out = gzip ? packed : text;
      std::unique_lock<std::mutex> lock(turn_mutex);
      // After a failure the turn stops advancing, because threads return without raising it;
      // without the test of failed, those waiting for later blocks would never wake and the joins
      // would hang.
      turn_changed.wait(lock, [&] { return turn == b || failed; });
      if (failed) return;
      if (!packed_ok || std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) failed = true;
      ++turn;
      turn_changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int s = 1; s < t; ++s) pool.emplace_back(work, s);
  // The calling thread is worker 0, so with one block or one thread no other thread is started.
  work(0);
  for (std::thread& th : pool) th.join();
  // Buffered data may reach the disk only now, so a full disk can show up first here or in fclose;
  // both results count.
  const bool flushed = std::fflush(f.get()) == 0 && !std::ferror(f.get());
  // fclose stands first in the condition so that it runs whatever failed before, and release keeps
  // FileCloser from closing the file a second time.
  if (std::fclose(f.release()) != 0 || failed || !flushed)
    return "cannot write the CSV file " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
  return "";
}

}  // namespace korva
