// The toolkit's umbrella header compiles on its own, with nothing before it.

#include "toolkit/Toolkit.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(ToolkitUmbrella, CompilesAloneAndGivesTheLayersTypes) {
  EXPECT_TRUE((std::is_base_of_v<BWindow, TWindow>));
  EXPECT_TRUE((std::is_base_of_v<BView, TStatusBar>));
}
