// The platform's umbrella header compiles on its own, with nothing before it.

#include "platform/Platform.h"

#include <gtest/gtest.h>

TEST(PlatformUmbrella, CompilesAloneAndGivesTheLayersTypes) {
  std::string folder, leaf;
  split_path("/a/b.png", &folder, &leaf);
  EXPECT_EQ(entry_ref(folder, leaf), entry_ref("/a", "b.png"));
  EXPECT_EQ(BRect(0, 0, 9, 9).Width(), 9);
}
