// How a window's frames reach a real X screen (Xvfb): every pixel in its
// place whatever the window's size and whatever part changed, both through
// our own shared-memory strips and, on a server without MIT-SHM, through
// SDL's window surface; and what shared memory that takes from the system.
//
// The window side runs in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

constexpr int kLeft = 20, kTop = 10, kWidth = 1000, kHeight = 700;

// A colour of its own for nearly every pixel, so that a row or column put
// in the wrong place, or twice, shows.
uint32 PatternAt(int x, int y, bool changed) {
  uint32 rgb = (uint32(x & 0xff) << 16) | (uint32(y & 0xff) << 8) | uint32(((x >> 8) << 4) | (y >> 8));
  return changed ? rgb ^ 0xffffff : rgb;
}

class Pattern : public BView {
public:
  explicit Pattern(BRect r)
    : BView(r, "pattern", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fBitmap(r.OffsetToCopy(0, 0), B_RGB32) {
    SetViewColor(B_TRANSPARENT_32_BIT);
    Paint(BRect(0, 0, kWidth - 1, kHeight - 1), false);
  }
  // Repaints part of the picture, changed or not (call with the window
  // locked).
  void Paint(BRect r, bool changed) {
    uint8* bits = static_cast<uint8*>(fBitmap.Bits());
    for (int y = int(r.top); y <= int(r.bottom); y++)
      for (int x = int(r.left); x <= int(r.right); x++) {
        const uint32 rgb = PatternAt(x, y, changed);
        uint8* p = bits + size_t(y) * fBitmap.BytesPerRow() + size_t(x) * 4;
        p[0] = rgb & 0xff;
        p[1] = (rgb >> 8) & 0xff;
        p[2] = (rgb >> 16) & 0xff;
        p[3] = 255;
      }
  }
  void Draw(BRect) override { DrawBitmap(&fBitmap, BPoint(0, 0)); }

private:
  BBitmap fBitmap;
};

// Waits until the window's area of the screen is the pattern, with the
// part given changed; on a miss prints the first few wrong pixels and
// writes the screen.
bool ScreenIsPattern(Display* d, BRect changed, const char* name) {
  std::vector<std::string> misses;
  for (bigtime_t end = system_time() + 15000000;;) {
    misses.clear();
    XImage* img = XGetImage(d, DefaultRootWindow(d), kLeft, kTop, kWidth, kHeight, AllPlanes, ZPixmap);
    if (img == nullptr)
      return false;
    int wrong = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        const uint32 want = PatternAt(x, y, changed.Contains(BPoint(x, y)));
        const uint32 got = uint32(XGetPixel(img, x, y)) & 0xffffff;
        if (got != want && wrong++ < 5) {
          char line[96];
          std::snprintf(line, sizeof line, "(%d, %d): 0x%06x, expected 0x%06x", x, y, got, want);
          misses.push_back(line);
        }
      }
    XDestroyImage(img);
    if (wrong == 0)
      return true;
    if (system_time() >= end) {
      std::fprintf(stderr, "%s: %d pixels wrong\n", name, wrong);
      for (const std::string& m : misses)
        std::fprintf(stderr, "  %s\n", m.c_str());
      SaveScreen(d, kLeft, kTop, kWidth, kHeight, name);
      return false;
    }
    snooze(20000);
  }
}

// The System V shared-memory segments this process made: size and mode.
struct Segment {
  unsigned long bytes;
  unsigned mode;
};

std::vector<Segment> OurSegments() {
  std::vector<Segment> out;
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key, id;
    unsigned mode;
    unsigned long bytes;
    long creator;
    if (fields >> key >> id >> std::oct >> mode >> std::dec >> bytes >> creator && creator == getpid())
      out.push_back({bytes, mode & 0777});
  }
  return out;
}

struct Config {
  const char* name;
  std::vector<std::string> serverArguments;
  bool sharedMemory;
};

void PrintTo(const Config& config, std::ostream* out) { *out << config.name; }

class XvfbPresent : public ::testing::TestWithParam<Config> {};

TEST_P(XvfbPresent, EveryPixelOfAWindowLargerThanAStripReachesItsPlaceAndSoDoesAChangedPart) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  const Config& config = GetParam();
  XvfbSession x;
  x.SetServerArguments(config.serverArguments);
  ASSERT_TRUE(x.Start(1100, 760)) << x.Error();
  const int status = x.RunClient([&config](const std::string& display) {
    BWindow* w = new BWindow(BRect(kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1), "present",
                             B_BORDERED_WINDOW, 0);
    Pattern* pattern = new Pattern(w->Bounds());
    w->AddChild(pattern);
    w->Show();
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
      return 2;
    const std::string prefix = std::string("present-") + config.name;
    int status = 0;
    if (!ScreenIsPattern(d, BRect(), (prefix + "-whole").c_str()))
      status = 1;
    // A part crossing from one strip into the next, out to the right edge
    // and the last row.
    const BRect part(870, 200, kWidth - 1, kHeight - 1);
    if (status == 0 && w->Lock()) {
      pattern->Paint(part, true);
      pattern->Invalidate(part);
      w->Unlock();
      if (!ScreenIsPattern(d, part, (prefix + "-part").c_str()))
        status = 1;
    }
    // Nothing the size of the window is kept in shared memory, and what is
    // there is ours alone.
    for (const Segment& s : OurSegments()) {
      if (!config.sharedMemory || s.bytes >= size_t(kWidth) * kHeight * 4 || s.mode != 0600) {
        std::fprintf(stderr, "a shared-memory segment of %lu bytes, mode %03o\n", s.bytes, s.mode);
        status = 1;
      }
    }
    XCloseDisplay(d);
    if (w->Lock())
      w->Quit();
    return status;
  });
  x.Stop();
  ASSERT_GE(status, 0) << "the client died";
  EXPECT_EQ(status, 0) << "see the messages above";
}

INSTANTIATE_TEST_SUITE_P(Servers, XvfbPresent,
                         ::testing::Values(Config{"SharedMemory", {}, true},
                                           Config{"NoSharedMemory", {"-extension", "MIT-SHM"}, false}),
                         [](const ::testing::TestParamInfo<Config>& info) { return std::string(info.param.name); });

}  // namespace
