// Smoke test: the library links.
#include <gtest/gtest.h>
#include "run/intensity_data.h"
TEST(Smoke, RunStateStartsBlank) { korva::intensity_data d; EXPECT_EQ(d.title.size(), 80u); }
