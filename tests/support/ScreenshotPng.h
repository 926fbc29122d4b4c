#pragma once

// Writes a picture of the screen or of a window as a PNG file into the
// test's output folder ($ZIV_TEST_OUTPUT, made if missing), through the
// platform's own PNG translator, so that the look can be judged by eye.

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

namespace screenshot {

// The path the picture went to, or "" when it could not be written.
// pixels: B_RGB32 rows (blue, green, red, alpha), bytesPerRow apart.
inline std::string WritePng(const std::string& name, int32 width, int32 height, const uint8* pixels,
                            int32 bytesPerRow)
{
  const char* dir = std::getenv("ZIV_TEST_OUTPUT");
  std::string folder = dir != nullptr ? dir : ".";
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::string path = folder + "/" + name + ".png";
  BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
  if (!bitmap->IsValid()) {
    delete bitmap;
    return "";
  }
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow();
    std::memcpy(row, pixels + static_cast<size_t>(y) * bytesPerRow, static_cast<size_t>(width) * 4);
    for (int32 x = 0; x < width; x++)
      row[x * 4 + 3] = 255;  // a screen has no transparency
  }
  BBitmapStream stream(bitmap);
  BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
  status_t status = file.InitCheck() == B_OK
                      ? BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file, B_PNG_FORMAT)
                      : file.InitCheck();
  BBitmap* back = nullptr;
  stream.DetachBitmap(&back);
  delete back;
  return status == B_OK ? path : "";
}

}  // namespace screenshot
