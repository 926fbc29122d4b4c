// The imaging library's umbrella header compiles on its own, with nothing
// before it.

#include "imaging/Imaging.h"

#include <gtest/gtest.h>

TEST(ImagingUmbrella, CompilesAloneAndGivesTheLayersTypes) {
  MImage image;
  EXPECT_EQ(image.GetWidth(), -1);
}
