// The application's umbrella header compiles on its own, with nothing before
// it.

#include "app/App.h"

#include <gtest/gtest.h>

TEST(AppUmbrella, CompilesAloneAndGivesTheLayersTypes) {
  int32 columns = 0, rows = 0;
  SlideLooper::Grid(4, &columns, &rows);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 2);
}
