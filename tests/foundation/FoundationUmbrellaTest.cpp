// The foundation's umbrella header compiles on its own, with nothing before
// it.

#include "foundation/Foundation.h"

#include <gtest/gtest.h>

TEST(FoundationUmbrella, CompilesAloneAndGivesTheLayersTypes) {
  MString text("abc");
  EXPECT_EQ(text.GetLength(), 3);
}
