// The page written in pieces: the same bytes, pieces no larger than asked, few writes.
#include "plot/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korva::plot {
namespace {

// Keeps every write it is given.
class Writes : public textio::OutputUnit {
public:
  void put(std::string_view text) override { writes.emplace_back(text); }
  std::vector<std::string> writes;
};

TEST(PieceWriter, WritesTheSameBytesInPiecesOfAtMostItsSize) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::vector<std::string> writes;  // with pieces of 8 bytes
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one small record", {"ab\n"}, {"ab\n"}},
      {"records that fill a piece exactly", {"abc\n", "def\n", "gh\n"}, {"abc\ndef\n", "gh\n"}},
      {"a record that would overfill the piece starts the next", {"abcde\n", "fgh\n"}, {"abcde\n", "fgh\n"}},
      {"a record of a piece or more goes on at once, after what was held",
       {"ab\n", "0123456789\n", "cd\n"},
       {"ab\n", "0123456789\n", "cd\n"}},
      {"empty records are nothing", {"", "ab\n", ""}, {"ab\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writes page;
    PieceWriter pieces(page, 8);
    for (const std::string& r : c.records) pieces.put(r);
    pieces.finish();
    pieces.finish();  // a second finish writes nothing
    EXPECT_EQ(page.writes, c.writes);
  }
}

}  // namespace
}  // namespace korva::plot
