#pragma once

// Shared pieces of the slideshow tests: pictures of plain colours written
// through the translators into a temporary folder, path lists as the setup
// window hands them over, and access to a running show's view and state
// under its window's lock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/SlideLooper.h"
#include "app/SlideView.h"
#include "app/SlideWnd.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BStringItem.h"
#include "platform/storage/BFile.h"
#include "platform/support/BList.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/PictureFiles.h"

namespace slidetest {

// Colours as 0xAARRGGBB; frames are compared on the colour channels.
inline constexpr uint32 kBlack = 0xff000000;
inline constexpr uint32 kGrey = 0xff808080;
inline constexpr uint32 kRed = 0xffff0000;
inline constexpr uint32 kGreen = 0xff00ff00;
inline constexpr uint32 kBlue = 0xff0000ff;
inline constexpr uint32 kYellow = 0xffffff00;
inline constexpr uint32 kWhite = 0xffffffff;

inline uint32 Rgb(uint32 c) {
  return c & 0x00ffffff;
}


// Fills a picture with one colour, or with a pattern when pattern is set
// (so lossy formats and scaling have real content to work on).
inline BBitmap* MakeBitmap(int32 width, int32 height, uint32 color, bool pattern = false) {
  BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      uint32 c = pattern ? 0xff000000 | ((x * 255 / width) << 16) | ((y * 255 / height) << 8) | ((x ^ y) & 0xff)
                         : color;
      row[x * 4 + 0] = c & 0xff;
      row[x * 4 + 1] = (c >> 8) & 0xff;
      row[x * 4 + 2] = (c >> 16) & 0xff;
      row[x * 4 + 3] = 0xff;
    }
  }
  return bitmap;
}

// Writes a picture through the translator for format (B_PNG_FORMAT,
// B_JPEG_FORMAT, ...).
inline bool WritePicture(const std::string& path, int32 width, int32 height, uint32 color, uint32 format,
                         bool pattern = false) {
  BBitmap* bitmap = MakeBitmap(width, height, color, pattern);
  const bool ok = picturetest::WriteBitmapFile(bitmap, format, path);
  delete bitmap;
  return ok;
}

// A path list as the setup window makes it: a BList of BStringItem.
inline BList* PathList(const std::vector<std::string>& paths) {
  BList* list = new BList(20);
  for (const std::string& p : paths)
    list->AddItem(new BStringItem(p.c_str(), 0, true));
  return list;
}

inline SlideView* ViewOf(BWindow* w) {
  return static_cast<SlideView*>(w->ChildAt(0));
}

// Reads the show's state under the window's lock.
struct ShowState {
  int32 index = -2;
  bool imageValid = false;
  long imageWidth = -1, imageHeight = -1;
};

inline ShowState StateOf(BWindow* w) {
  ShowState s;
  if (w->Lock()) {
    SlideView* v = ViewOf(w);
    s.index = v->Index();
    s.imageValid = v->Image().IsValid();
    s.imageWidth = v->Image().GetWidth();
    s.imageHeight = v->Image().GetHeight();
    w->Unlock();
  }
  return s;
}

// True while the window exists (it deletes itself when it quits).
inline bool WindowExists(BWindow* w) {
  for (BWindow* each : BWindow::AllWindows())
    if (each == w)
      return true;
  return false;
}

inline std::vector<SlideWnd*> SlideWindows() {
  std::vector<SlideWnd*> out;
  for (BWindow* each : BWindow::AllWindows())
    if (auto* s = dynamic_cast<SlideWnd*>(each))
      out.push_back(s);
  return out;
}

// A temporary folder for the pictures of one test.
class PictureFolder {
public:
  PictureFolder() {
    char pattern[] = "/tmp/ziv-slides-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
      fPath = pattern;
  }
  ~PictureFolder() {
    std::error_code error;
    std::filesystem::remove_all(fPath, error);
  }
  const std::string& Folder() const { return fPath; }
  std::string Path(const std::string& leaf) const { return fPath + "/" + leaf; }
  // Writes a PNG of one colour and returns its path.
  std::string Png(const std::string& leaf, int32 width, int32 height, uint32 color) const {
    std::string p = Path(leaf);
    EXPECT_TRUE(WritePicture(p, width, height, color, B_PNG_FORMAT)) << p;
    return p;
  }

private:
  std::string fPath;
};

}  // namespace slidetest
