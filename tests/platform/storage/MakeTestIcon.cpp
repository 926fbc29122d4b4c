// Writes the test icon of a size as PNG: make_test_icon SIZE OUTPUT. The
// pattern is TestIconPixel's, so the tests can check what they read back.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/storage/IconData.h"
#include "tests/platform/storage/TestIcon.h"

int main(int argc, char** argv)
{
  if (argc != 3)
    return 2;
  int32 size = atoi(argv[1]);
  BBitmap icon(BRect(0, 0, size - 1, size - 1), B_RGBA32);
  FillTestIcon(&icon);
  std::vector<uint8> png;
  if (encode_icon_png(&icon, size, &png) != B_OK)
    return 1;
  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr)
    return 1;
  bool ok = fwrite(png.data(), 1, png.size(), out) == png.size();
  return fclose(out) == 0 && ok ? 0 : 1;
}
