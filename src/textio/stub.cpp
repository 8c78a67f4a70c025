// Formatted text records (stub until built).
#include "textio/layout.h"
#include "textio/read.h"
#include "textio/units.h"
#include "textio/write.h"

namespace korva::textio {
// Gives the textio declarations bodies that do no input or output. Formatting yields empty
// strings, writes drop their values, and reads and opens return 1 (kReadError) with the targets
// left untouched. Just fixed_text and trim_right compute a result from their arguments.
Layout::Layout(std::string_view) {}
std::string format(const Layout&, std::span<const Value>) { return {}; }
std::string format_int(std::int32_t, int) { return {}; }
std::string format_fixed(float, int, int) { return {}; }
std::string format_expo(float, int, int) { return {}; }
std::string format_text(std::string_view, int) { return {}; }
void write(OutputUnit&, const Layout&, std::span<const Value>) {}
int read_fixed(InputSource&, const Layout&, std::span<const Target>) { return 1; }
int read_free(InputSource&, std::span<const Target>) { return 1; }
// substr cuts and resize pads, so the size is exactly n: "abc" gives "ab" for n = 2 and "abc" plus
// two blanks for n = 5.
std::string fixed_text(std::string_view s, std::size_t n) { std::string r(s.substr(0, n)); r.resize(n, ' '); return r; }
// The view shares the caller's characters and must not outlive them; an all-blank text becomes
// empty.
std::string_view trim_right(std::string_view s) { while (!s.empty() && s.back() == ' ') s.remove_suffix(1); return s; }
bool TextSource::next_line(std::string&) { return false; }
bool StreamSource::next_line(std::string&) { return false; }
struct UnitTable::Entry {};
int UnitTable::open_input(int, const std::string&, OpenMode) { return 1; }
int UnitTable::open_output(int, const std::string&, OpenMode) { return 1; }
void UnitTable::attach_input(int, std::unique_ptr<InputSource>) {}
void UnitTable::attach_output(int, std::unique_ptr<OutputUnit>) {}
void UnitTable::close(int) {}
bool UnitTable::is_open(int) const { return false; }
InputSource* UnitTable::input(int) { return nullptr; }
OutputUnit* UnitTable::output(int) { return nullptr; }
}  // namespace korva::textio
