// Slideshows on the real display path: an X server (Xvfb), the SDL2
// backend, and screenshots of the X screen that must show each mode's
// pictures where they belong: full screen, centred on black, shrunk to
// fit, and the thumbnails in their grid cells; and an automatic show
// stepped by many real clicks; and Escape pressed on the X keyboard while
// a slow picture decodes.
//
// The shows run in a child process (the display server keeps its X
// connection for the life of its process); the parent writes the pictures
// and starts and stops Xvfb around it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/SlideWnd.h"
#include "platform/interface/BScreen.h"
#include "platform/kernel/OS.h"
#include "tests/app/SlideTestSupport.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

using namespace slidetest;
using namespace xvfbtest;

namespace {

constexpr int kWidth = 320, kHeight = 240;

void Close(BWindow* w) {
  if (w->Lock())
    w->Quit();
}

int RunShows(const std::string& display, const std::string& folder) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  const BRect screen = BScreen().Frame();
  if (screen != BRect(0, 0, kWidth - 1, kHeight - 1)) {
    std::fprintf(stderr, "screen (%g, %g, %g, %g)\n", screen.left, screen.top, screen.right, screen.bottom);
    return 3;
  }
  const uint32 black = 0, red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, yellow = 0xffff00;
  const std::string r = folder + "/red.png", g = folder + "/green.png", b = folder + "/blue.png",
                    y = folder + "/yellow.png", wide = folder + "/wide.png",
                    small = folder + "/red40.png";
  int status = 0;

  // Automatic: a 100 x 80 picture centred on black, then a 400 x 100 one
  // shrunk to the screen's width (rows 80 to 160), then the first again.
  SlideWnd* w = new SlideWnd(screen.Width(), screen.Height(), PathList({r, wide}), 0, 0.5f);
  if (!ScreenShows(d, "automatic, first picture",
                   {{160, 120, red}, {110, 80, red}, {209, 159, red}, {109, 120, black}, {0, 0, black},
                    {319, 239, black}}) ||
      !ScreenShows(d, "automatic, second picture shrunk to fit",
                   {{0, 120, blue}, {319, 120, blue}, {160, 80, blue}, {160, 160, blue}, {160, 78, black},
                    {160, 162, black}}) ||
      !ScreenShows(d, "automatic, wrapped to the first", {{160, 120, red}, {0, 120, black}}))
    status = 1;
  Close(w);

  // Manual: the first picture, then the next on a click.
  w = new SlideWnd(screen.Width(), screen.Height(), PathList({g, r}), 1, 5.0f);
  if (!ScreenShows(d, "manual, first picture", {{160, 120, green}, {20, 20, black}}))
    status = 1;
  if (status == 0 && access("/usr/bin/xdotool", X_OK) == 0) {
    if (!RunProgram("xdotool", {"mousemove", "20", "20", "click", "1"}) ||
        !ScreenShows(d, "manual, after a click", {{160, 120, red}, {20, 20, black}}))
      status = 1;
  }
  Close(w);

  // Thumbnails: four 40 x 40 pictures in a 2 x 2 grid of 160 x 120 cells,
  // each centred in its cell inset by 4.
  w = new SlideWnd(screen.Width(), screen.Height(), PathList({small, g, b, y}), 2, 0);
  if (!ScreenShows(d, "thumbnail sheet",
                   {{80, 60, red}, {60, 40, red}, {99, 79, red}, {240, 60, green}, {80, 180, blue},
                    {240, 180, yellow}, {160, 60, black}, {59, 40, black}, {80, 120, black}}))
    status = 1;
  // Resting the pointer on a thumbnail shows its file name beside the
  // pointer: a tip with a black border and a light yellow face whose
  // left-top is 16 right of and below the pointer.
  if (status == 0 && access("/usr/bin/xdotool", X_OK) == 0) {
    const uint32 tipFace = 0xffff80;
    if (!RunProgram("xdotool", {"mousemove", "80", "60"}) ||
        !ScreenShows(d, "a tooltip over a thumbnail", {{96, 76, black}, {98, 78, tipFace}, {100, 90, tipFace}}))
      status = 1;
  }
  Close(w);

  XCloseDisplay(d);
  return status;
}

// Takes the clicks that follow the input meant for the show: its window has
// handled them only once the display has passed on everything before.
class ClickProbe : public BView {
public:
  explicit ClickProbe(BRect r) : BView(r, "probe", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) { SetViewColor(255, 255, 0); }
  void MouseDown(BPoint) override { fClicks++; }
  std::atomic<int> fClicks{0};
};

// Windows may go between being listed and being asked about (the display
// server makes and drops some of its own); Xlib's default handler would
// end the process for that.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// The mapped top-level window highest in the stacking order that holds
// the screen point, or 0.
Window TopWindowAt(Display* d, int x, int y) {
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && x >= a.x && y >= a.y &&
          x < a.x + a.width && y < a.y + a.height)
        found = children[i];  // later children lie above earlier ones
    }
    if (children != nullptr)
      XFree(children);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  return found;
}

// Focuses the window at the screen point, as a window manager would on a
// click: without one, the keyboard stays with the window focused last.
bool FocusWindowAt(Display* d, int x, int y) {
  Window target = TopWindowAt(d, x, y);
  if (target == 0)
    return false;
  XSetInputFocus(d, target, RevertToParent, CurrentTime);
  XSync(d, False);
  Window focus;
  int revert;
  XGetInputFocus(d, &focus, &revert);
  return focus == target;
}

// The user waves the pointer across a show and presses Escape while the
// show's window is locked (as it is while a picture decodes): the show
// must close once the window is free again.
int RunBusyShow(const std::string& display, const std::string& folder) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  // The probe first, so the show is the window raised last and has the
  // keyboard.
  BWindow* probe = new BWindow(BRect(240, 0, 319, 239), "probe", B_BORDERED_WINDOW, 0);
  ClickProbe* clicks = new ClickProbe(probe->Bounds());
  probe->AddChild(clicks);
  probe->Show();
  SlideWnd* w = new SlideWnd(200, kHeight, PathList({folder + "/green.png", folder + "/red.png"}), 1, 5.0f);
  int status = 0;
  if (!ScreenShows(d, "the show and the probe", {{100, 120, 0x00ff00}, {280, 120, 0xffff00}}))
    status = 1;
  // The show's full-screen placement may run after the probe's.
  if (status == 0 && !FocusWindowAt(d, 100, 120)) {
    std::fprintf(stderr, "could not focus the show\n");
    status = 1;
  }
  if (status == 0) {
    std::vector<std::string> words;
    for (int i = 0; i < 400; i++) {
      words.push_back("mousemove");
      words.push_back(std::to_string(10 + i % 180));
      words.push_back(std::to_string(10 + (i * 7) % 220));
    }
    for (const char* word : {"key", "Escape", "mousemove", "280", "120", "click", "1"})
      words.push_back(word);
    std::vector<const char*> args;
    for (const std::string& word : words)
      args.push_back(word.c_str());
    if (!w->Lock())
      return 4;
    bool sent = RunProgram("xdotool", args);
    bigtime_t end = system_time() + 15000000;
    while (sent && clicks->fClicks.load() == 0 && system_time() < end)
      snooze(10000);
    bool probed = clicks->fClicks.load() > 0;
    w->Unlock();
    if (!sent || !probed) {
      std::fprintf(stderr, sent ? "the probe's click did not arrive\n" : "xdotool failed\n");
      status = 1;
    } else {
      end = system_time() + 15000000;
      while (WindowExists(w) && system_time() < end)
        snooze(10000);
      if (WindowExists(w)) {
        std::fprintf(stderr, "the show stayed open after Escape\n");
        status = 1;
      }
    }
  }
  if (WindowExists(w))
    Close(w);
  Close(probe);
  XCloseDisplay(d);
  return status;
}

// A manual show whose one picture takes long to decode: Escape on the X
// keyboard must close it while the decode still runs, and the decode then
// ends on its own.
int RunEscapeWhileDecoding(const std::string& display, const std::string& slow) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  const BRect screen = BScreen().Frame();
  SlideWnd* w = new SlideWnd(screen.Width(), screen.Height(), PathList({slow}), 1, 5.0f);
  SlideLooper* looper = LooperOf(w);
  const BMessenger window(nullptr, w), show(nullptr, looper);
  int status = 0;
  bigtime_t end = system_time() + 15000000;
  while (TopWindowAt(d, 160, 120) == 0 && system_time() < end)
    snooze(10000);
  if (!FocusWindowAt(d, 160, 120)) {
    std::fprintf(stderr, "could not focus the show\n");
    status = 1;
  } else if (!looper->IsPreparing()) {
    std::fprintf(stderr, "the picture was not being decoded when Escape was due\n");
    status = 1;
  } else if (!RunProgram("xdotool", {"key", "Escape"})) {
    std::fprintf(stderr, "xdotool failed\n");
    status = 1;
  } else {
    end = system_time() + 15000000;
    while (window.IsValid() && system_time() < end)
      snooze(1000);
    if (window.IsValid()) {
      std::fprintf(stderr, "the show stayed open after Escape\n");
      status = 1;
    } else if (!show.IsValid()) {
      std::fprintf(stderr, "the show closed only once the decode had finished\n");
      status = 1;
    }
    end = system_time() + 60000000;
    while (show.IsValid() && system_time() < end)
      snooze(10000);
    if (show.IsValid()) {
      std::fprintf(stderr, "the decode did not end\n");
      status = 1;
    }
  }
  if (window.IsValid())
    Close(w);
  XCloseDisplay(d);
  return status;
}

// An automatic show with a delay of an hour, stepped by real clicks of the
// X pointer (xdotool): each click must reach the screen, and the looper
// must not gather timing steps as the clicks go on.
int RunClicks(const std::string& display, const std::string& folder) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  const BRect screen = BScreen().Frame();
  const uint32 colors[] = {0xff0000, 0x00ff00, 0x0000ff};
  SlideWnd* w = new SlideWnd(screen.Width(), screen.Height(),
                             PathList({folder + "/red.png", folder + "/green.png", folder + "/blue.png"}), 0, 3600.0f);
  int status = 0;
  if (!ScreenShows(d, "automatic, first picture", {{160, 120, colors[0]}}))
    status = 1;
  SlideLooper* looper = LooperOf(w);
  int index = 0;
  for (int click = 1; click <= 40 && status == 0; click++) {
    const bool back = click % 3 == 0;
    index = (index + (back ? 2 : 1)) % 3;
    char what[64];
    std::snprintf(what, sizeof what, "click %d (%s)", click, back ? "secondary" : "primary");
    if (!RunProgram("xdotool", {"mousemove", "20", "20", "click", back ? "3" : "1"}) ||
        !ScreenShows(d, what, {{160, 120, colors[index]}, {20, 20, 0}})) {
      status = 1;
    } else if (int32 queued = looper->CountQueuedMessages(); queued > 1) {
      std::fprintf(stderr, "%s: %d messages wait in the looper\n", what, int(queued));
      status = 1;
    }
  }
  Close(w);
  XCloseDisplay(d);
  return status;
}

// A sheet of photographs of many sizes (and an entry that cannot be
// loaded): each cell reaches the X screen as a rectangle of its own, and
// the screen ends up showing exactly the sheet the window drew.
int RunPhotoSheet(const std::string& display, const std::vector<std::string>& paths) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  const BRect screen = BScreen().Frame();
  SlideWnd* w = new SlideWnd(screen.Width(), screen.Height(), PathList(paths), 2, 0);
  const int32 last = static_cast<int32>(paths.size()) - 1;
  int status = 0;
  if (!headless::WaitUntil([&] { return StateOf(w).index == last && BWindow::AllWindowsIdle(); }, 60000000)) {
    std::fprintf(stderr, "the sheet did not fill\n");
    status = 1;
  }
  std::vector<uint32> sheet;
  int32 width = 0, height = 0;
  if (status == 0 && w->Lock()) {
    const MImage& image = ViewOf(w)->Image();
    width = int32(image.GetWidth());
    height = int32(image.GetHeight());
    for (int32 y = 0; y < height; y++)
      for (int32 x = 0; x < width; x++) {
        const uint8* p = static_cast<const uint8*>(image.GetBits()) + size_t(y) * image.GetRowBytes() + size_t(x) * 4;
        sheet.push_back(uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0]);
      }
    w->Unlock();
  }
  // The X server may still be putting the last cell up.
  int32 diffX = -1, diffY = -1;
  uint32 seen = 0;
  for (bigtime_t end = system_time() + 15000000; status == 0;) {
    diffX = -1;
    if (XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, width, height, AllPlanes, ZPixmap)) {
      for (int32 y = 0; y < height && diffX < 0; y++)
        for (int32 x = 0; x < width && diffX < 0; x++)
          if ((XGetPixel(img, x, y) & 0xffffff) != sheet[size_t(y) * width + x]) {
            diffX = x;
            diffY = y;
            seen = uint32(XGetPixel(img, x, y) & 0xffffff);
          }
      XDestroyImage(img);
    }
    if (diffX < 0 || system_time() >= end)
      break;
    snooze(50000);
  }
  SaveScreen(d, 0, 0, kWidth, kHeight, "photo-sheet");
  if (status == 0 && diffX >= 0) {
    std::fprintf(stderr, "the X screen shows 0x%06x at (%d, %d), the sheet 0x%06x\n", seen, diffX, diffY,
                 sheet[size_t(diffY) * width + diffX]);
    status = 1;
  }
  Close(w);
  XCloseDisplay(d);
  return status;
}

// An automatic show whose next picture is an hour away, once its picture
// is on the X screen: only its looper's timing steps may wake the process.
int RunIdleShow(const std::string& display, const std::string& folder) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  const BRect screen = BScreen().Frame();
  const std::string green = folder + "/green.png", red = folder + "/red.png";
  SlideWnd* w = new SlideWnd(screen.Width(), screen.Height(), PathList({green, red}), 0, 3600.0f);
  int status = 0;
  if (!ScreenShows(d, "the first picture", {{160, 120, 0x00ff00}, {0, 0, 0}}) || !headless::WaitUntil([] {
        return BWindow::AllWindowsIdle();
      }, 20000000)) {
    status = 1;
  } else {
    const bigtime_t span = 3000000;
    const std::string fault = IdleShowWakeupFault(CountWakeups(span), span);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s", fault.c_str());
      status = 1;
    }
  }
  Close(w);
  XCloseDisplay(d);
  return status;
}

}  // namespace

TEST(SlideXvfb, EscapeClosesAShowThatWasBusyWhileThePointerMoved) {
  if (FindXvfb().empty() || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  PictureFolder folder;
  ASSERT_TRUE(WritePicture(folder.Path("green.png"), 40, 40, kGreen, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("red.png"), 40, 40, kRed, B_PNG_FORMAT));
  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 151)) << x.Error();
  std::string pictures = folder.Folder();
  int status = x.RunClient([&](const std::string& display) { return RunBusyShow(display, pictures); });
  x.Stop();
  ASSERT_GE(status, 0) << "the show's process died";
  EXPECT_EQ(status, 0) << "see the messages above";
}

TEST(SlideXvfb, EscapeOnTheKeyboardClosesAShowWhileItsPictureDecodes) {
  if (FindXvfb().empty() || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  PictureFolder folder;
  const std::string slow = folder.Path("slow.png");
  ASSERT_TRUE(WriteSlowPng(slow, 6000, 4000, 6));
  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 151)) << x.Error();
  int status = x.RunClient([&](const std::string& display) { return RunEscapeWhileDecoding(display, slow); });
  x.Stop();
  ASSERT_GE(status, 0) << "the show's process died";
  EXPECT_EQ(status, 0) << "see the messages above";
}

TEST(SlideXvfb, ASheetOfPhotographsOnTheXScreenIsTheSheetDrawnPixelForPixel) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  // Landscape, portrait, smaller and larger than their cells of about
  // 106 x 60 (three columns, four rows).
  const int32 sizes[][2] = {{1600, 1200}, {600, 900}, {50, 40}, {2400, 800}, {300, 300},
                            {90, 200},    {1280, 720}, {40, 90}, {800, 600}, {3000, 2000}};
  std::vector<std::string> paths;
  for (const auto& size : sizes)
    paths.push_back(LargePhoto(size[0], size[1]));
  paths.insert(paths.begin() + 4, "/nonexistent/gone.jpg");
  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 151)) << x.Error();
  int status = x.RunClient([&](const std::string& display) { return RunPhotoSheet(display, paths); });
  x.Stop();
  ASSERT_GE(status, 0) << "the show's process died";
  EXPECT_EQ(status, 0) << "see the messages above";
}

TEST(SlideXvfb, AnIdleAutomaticShowWakesOnlyForItsTimingSteps) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  PictureFolder folder;
  ASSERT_TRUE(WritePicture(folder.Path("green.png"), 40, 40, kGreen, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("red.png"), 40, 40, kRed, B_PNG_FORMAT));
  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 151)) << x.Error();
  std::string pictures = folder.Folder();
  int status = x.RunClient([&](const std::string& display) { return RunIdleShow(display, pictures); });
  x.Stop();
  ASSERT_GE(status, 0) << "the show's process died";
  EXPECT_EQ(status, 0) << "see the messages above";
}

TEST(SlideXvfb, ShowsRunFullScreenOnTheXDisplayInEveryMode) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";

  PictureFolder folder;
  ASSERT_TRUE(WritePicture(folder.Path("red.png"), 100, 80, kRed, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("green.png"), 40, 40, kGreen, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("blue.png"), 40, 40, kBlue, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("yellow.png"), 40, 40, kYellow, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("wide.png"), 400, 100, kBlue, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("red40.png"), 40, 40, kRed, B_PNG_FORMAT));

  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 151)) << x.Error();
  std::string pictures = folder.Folder();
  int status = x.RunClient([&](const std::string& display) { return RunShows(display, pictures); });
  x.Stop();
  ASSERT_GE(status, 0) << "the shows' process died";
  EXPECT_EQ(status, 0) << "the X screen did not show the pictures (see the messages above)";
}

TEST(SlideXvfb, RealClicksStepAnAutomaticShowOneByOne) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "xdotool is not installed";

  PictureFolder folder;
  ASSERT_TRUE(WritePicture(folder.Path("red.png"), 100, 80, kRed, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("green.png"), 100, 80, kGreen, B_PNG_FORMAT));
  ASSERT_TRUE(WritePicture(folder.Path("blue.png"), 100, 80, kBlue, B_PNG_FORMAT));

  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 151)) << x.Error();
  std::string pictures = folder.Folder();
  int status = x.RunClient([&](const std::string& display) { return RunClicks(display, pictures); });
  x.Stop();
  ASSERT_GE(status, 0) << "the show's process died";
  EXPECT_EQ(status, 0) << "the clicks did not step the show one by one (see the messages above)";
}
