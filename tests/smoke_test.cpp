// Smoke test: the library links.
#include <gtest/gtest.h>
#include "run/run_state.h"
TEST(Smoke, RunStateStartsBlank) { korva::RunState d; EXPECT_EQ(d.title.size(), 80u); }
