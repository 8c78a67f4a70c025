// Line layouts: the notations the report writers and readers use parse into the right fields.
#include <gtest/gtest.h>

#include <stdexcept>

#include "textio/layout.h"

using korva::textio::Field;
using korva::textio::Layout;
using K = Field::Kind;

// Each layout string is parsed by the Layout constructor, and the tests then inspect the result:
// the top-level items in order, the children nested in a group, and the index at which a statement
// restarts when values are left over. Bad notation is reported by the constructor itself, as
// std::invalid_argument.
TEST(TextioLayout, ParsesFieldsCountsAndLiterals) {
  Layout l(R"(I4, " symmetry lines:", /, (3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0))");
  const auto& it = l.items();
  ASSERT_EQ(it.size(), 4u);
  EXPECT_EQ(it[0].kind, K::Int);
  EXPECT_EQ(it[0].width, 4);
  EXPECT_EQ(it[1].kind, K::Literal);
  EXPECT_EQ(it[1].text, " symmetry lines:");
  EXPECT_EQ(it[2].kind, K::Slash);
  EXPECT_EQ(it[3].kind, K::Group);
  EXPECT_EQ(l.restart_index(), 3);
  const auto& g = it[3].children;
  // A repeated field stays one item: 3F4.0 is a single child with repeat 3, so three runs of 3X,
  // F6.3, 3F4.0 give nine children, not fifteen.
  ASSERT_EQ(g.size(), 9u);
  EXPECT_EQ(g[0].kind, K::Skip);
  EXPECT_EQ(g[0].width, 3);
  EXPECT_EQ(g[2].kind, K::Fixed);
  EXPECT_EQ(g[2].repeat, 3);
  EXPECT_EQ(g[2].width, 4);
  EXPECT_EQ(g[2].decimals, 0);
}

TEST(TextioLayout, QuotesSlashesAndGroups) {
  Layout a(R"(" f':", F8.4, 5X, "f'':", F8.4)");
  EXPECT_EQ(a.items()[0].text, " f':");
  EXPECT_EQ(a.items()[3].text, "f'':");
  // Without a top-level group there is no restart item, shown as -1.
  EXPECT_EQ(a.restart_index(), -1);

  Layout b("'it''s', \"say \"\"x\"\"\"");
  EXPECT_EQ(b.items()[0].text, "it's");
  EXPECT_EQ(b.items()[1].text, "say \"x\"");

  Layout c("//,/ ' x':I3/:A, A12, E10.4, 2(1X,I2), 1(F5.1)");
  std::vector<K> kinds;
  for (const auto& f : c.items())
    kinds.push_back(f.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Slash, K::Slash, K::Slash, K::Literal, K::Colon, K::Int, K::Slash,
                                   K::Colon, K::Text, K::Text, K::Expo, K::Group, K::Group}));
  // A without a width is stored as width 0.
  EXPECT_EQ(c.items()[8].width, 0);
  EXPECT_EQ(c.items()[9].width, 12);
  EXPECT_EQ(c.items()[11].repeat, 2);
  // The last top-level group wins, even with a repeat of 1.
  EXPECT_EQ(c.restart_index(), 12);
}

TEST(TextioLayout, MalformedLayoutsThrow) {
  for (const char* bad : {"I", "F10", "F10.", "(I3", "I3)", "I3,,I4", ",I3", "I3,", "I3 F4.1", "'abc",
                          "3'x'", "Q5", "()", "I0"})
    EXPECT_THROW(Layout{bad}, std::invalid_argument) << bad;
}
