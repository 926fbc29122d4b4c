// The real zivezerez on a real X display (Xvfb, the SDL2 backend), worked
// as a user works it: start it, drag three photographs from an XDND drag
// source (as a file manager offers them: text/uri-list, names with spaces
// and non-ASCII characters) onto its list, choose Slideshow > Go with the
// mouse, type a delay, watch the show advance, leave it with Escape, save
// the list through the save panel, quit from the menu, start the program
// again with the playlist as its argument and see the list restored on the
// thumbnail sheet. Screenshots of each step go to the test output folder;
// the setup window's and the sheet's are the README's.
//
// Positions inside the setup window are those its layout gives (menu
// titles and items, list rows): the same fonts draw it here as on the
// headless display where they were measured.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/SlideLooper.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "tests/app/SlideTestSupport.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

extern char** environ;

using namespace xvfbtest;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Offsets from the setup window's left-top corner (its content, which is
// where an X server without a window manager puts it).
constexpr int kFileTitle[2] = {19, 10}, kShowTitle[2] = {79, 10};
constexpr int kSaveListItem[2] = {95, 35}, kQuitItem[2] = {95, 119};
constexpr int kGoItem[2] = {123, 35}, kThumbnailsItem[2] = {123, 77};
constexpr int kListRow0[2] = {40, 30};

bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 20000000) {
  for (bigtime_t end = system_time() + timeout; system_time() < end; snooze(20000))
    if (condition())
      return true;
  return condition();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string StoredType(const std::string& path) {
  BNode node(path.c_str());
  BNodeInfo info(&node);
  char type[B_MIME_TYPE_LENGTH] = "";
  return info.GetStoredType(type) == B_OK ? type : "";
}

bool Xdo(const std::vector<std::string>& args) {
  std::vector<const char*> list;
  for (const std::string& a : args)
    list.push_back(a.c_str());
  return RunProgram("xdotool", list);
}

bool MoveTo(int x, int y) { return Xdo({"mousemove", std::to_string(x), std::to_string(y)}); }
bool ClickAt(int x, int y) { return Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

// A program started with its own environment; stdout can be read by line.
class Child {
public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args, vars;
    fArgs = argv;
    fEnv = env;
    for (std::string& a : fArgs)
      args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& v : fEnv)
      vars.push_back(v.data());
    vars.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), vars.data()) != 0)
      fPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fOut = out[0];
    fcntl(fOut, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (fPid > 0 && !fExited) {
      kill(fPid, SIGKILL);
      waitpid(fPid, nullptr, 0);
    }
    if (fOut >= 0)
      close(fOut);
  }
  bool Started() const { return fPid > 0; }
  // Waits for the end; false when it did not come in time.
  bool Wait(bigtime_t timeout, int* status) {
    const bool ended = WaitFor(
      [&] {
        Drain();
        int s = 0;
        if (!fExited && waitpid(fPid, &s, WNOHANG) == fPid) {
          fExited = true;
          fStatus = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        }
        return fExited;
      },
      timeout);
    *status = fStatus;
    return ended;
  }
  bool WaitForLine(const std::string& line, bigtime_t timeout = 20000000) {
    return WaitFor(
      [&] {
        Drain();
        return fText.find(line + "\n") != std::string::npos;
      },
      timeout);
  }
  const std::string& Output() {
    Drain();
    return fText;
  }

private:
  void Drain() {
    char buffer[512];
    ssize_t n;
    while (fOut >= 0 && (n = read(fOut, buffer, sizeof(buffer))) > 0)
      fText.append(buffer, static_cast<size_t>(n));
  }

  std::vector<std::string> fArgs, fEnv;
  pid_t fPid = -1;
  int fOut = -1;
  bool fExited = false;
  int fStatus = -1;
  std::string fText;
};

struct Rgb {
  int r, g, b;
};

Rgb RgbOf(uint32_t p) { return {int(p >> 16) & 0xff, int(p >> 8) & 0xff, int(p) & 0xff}; }

bool Near(uint32_t pixel, uint32_t want, int tolerance = 24) {
  Rgb a = RgbOf(pixel), b = RgbOf(want);
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Waits until every point shows its colour; writes the screen and says
// what it saw when not.
bool ScreenShows(Display* d, const std::string& what, const std::vector<std::pair<BPoint, uint32_t>>& probes,
                 bigtime_t timeout = 20000000) {
  const bool ok = WaitFor(
    [&] {
      for (const auto& [p, rgb] : probes)
        if (!Near(ScreenPixel(d, int(p.x), int(p.y)), rgb))
          return false;
      return true;
    },
    timeout);
  if (!ok) {
    std::string name = "failed-" + what;
    for (char& c : name)
      if (c == ' ' || c == ',' || c == '>')
        c = '-';
    std::fprintf(stderr, "%s (screen: %s)\n", what.c_str(), SaveScreen(d, 0, 0, kWidth, kHeight, name).c_str());
    for (const auto& [p, rgb] : probes)
      std::fprintf(stderr, "  (%g, %g): 0x%06x, expected 0x%06x\n", p.x, p.y, ScreenPixel(d, int(p.x), int(p.y)),
                   rgb);
  }
  return ok;
}

// Opens a menu by a click on its title and waits until its pop-up covers
// the item to be chosen next: the menus' panel grey shows a little right
// of the item's point, between its label and its shortcut.
bool OpenMenu(Display* d, int titleX, int titleY, int itemX, int itemY) {
  return ClickAt(titleX, titleY) && ScreenShows(d, "the menu open", {{BPoint(itemX + 27, itemY), 0xd8d8d8}});
}

// Where the top-level window titled name lies on the screen.
bool WindowFrame(Display* d, const std::string& name, BRect* frame) {
  Window w = FindWindowNamed(d, name);
  XWindowAttributes a;
  if (w == 0 || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
    return false;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  *frame = BRect(x, y, x + a.width - 1, y + a.height - 1);
  return true;
}

bool WaitForWindow(Display* d, const std::string& name, BRect* frame, bigtime_t timeout = 20000000) {
  return WaitFor([&] { return WindowFrame(d, name, frame); }, timeout);
}

// The list's first rows hold dark text where names are listed.
bool RowHasText(Display* d, BRect setup, int row) {
  const int top = int(setup.top) + kListRow0[1] - 7 + row * 17;
  int dark = 0;
  XImage* img = XGetImage(d, DefaultRootWindow(d), int(setup.left) + 4, top, 120, 14, AllPlanes, ZPixmap);
  if (img == nullptr)
    return false;
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 120; x++) {
      Rgb c = RgbOf(static_cast<uint32_t>(XGetPixel(img, x, y)));
      if (c.r < 100 && c.g < 100 && c.b < 100)
        dark++;
    }
  XDestroyImage(img);
  return dark > 20;
}

BBitmap* MakePhoto(int32 width, int32 height, uint32_t rgb) {
  BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
  const float cx = width / 2.0f, cy = height / 2.0f, reach = std::sqrt(cx * cx + cy * cy);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      const float d = std::hypot(x - cx, y - cy) / reach;
      const float f = std::clamp(1.0f - 0.55f * d * d + 0.08f * (std::cos(d * 40.0f) - 1.0f), 0.0f, 1.0f);
      row[x * 4 + 0] = static_cast<uint8>((rgb & 0xff) * f);
      row[x * 4 + 1] = static_cast<uint8>(((rgb >> 8) & 0xff) * f);
      row[x * 4 + 2] = static_cast<uint8>(((rgb >> 16) & 0xff) * f);
      row[x * 4 + 3] = 255;
    }
  }
  return bitmap;
}

class ProgramXvfb : public ::testing::Test {
protected:
  void SetUp() override {
    if (FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed";
    if (access("/usr/bin/xdotool", X_OK) != 0)
      GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(fTemp.Valid());
    for (const char* sub : {"home", "config", "runtime", "data", "Bilder"})
      ASSERT_EQ(mkdir((fTemp / sub).c_str(), 0700), 0);
    // Photographs of camera size, as JPEG and PNG, with the names file
    // managers hand over: a colour darkening toward the edges in soft
    // rings, whose centre is the colour itself.
    struct Photo {
      const char* name;
      int32 width, height;
      uint32_t color;
      uint32 format;
    };
    const Photo photos[] = {
      {"Sommer am See.jpg", 3000, 2000, 0xdc3c28, B_JPEG_FORMAT},
      {"Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln.png", 1600, 1200, 0x3caa50, B_PNG_FORMAT},
      {"\xe6\x9d\xb1\xe4\xba\xac \xe5\xa4\x9c\xe6\x99\xaf #1.jpg", 2000, 1500, 0x2850c8, B_JPEG_FORMAT},
    };
    for (const Photo& p : photos) {
      fPhotos.push_back(fTemp / ("Bilder/" + std::string(p.name)));
      fColors.push_back(p.color);
      BBitmap* bitmap = MakePhoto(p.width, p.height, p.color);
      ASSERT_TRUE(picturetest::WriteBitmapFile(bitmap, p.format, fPhotos.back())) << p.name;
      delete bitmap;
    }
    ASSERT_TRUE(fX.Start(kWidth, kHeight)) << fX.Error();
    fDisplay = XOpenDisplay(fX.DisplayName().c_str());
    ASSERT_NE(fDisplay, nullptr);
    // For xdotool.
    setenv("DISPLAY", fX.DisplayName().c_str(), 1);
  }
  void TearDown() override {
    if (fDisplay != nullptr)
      XCloseDisplay(fDisplay);
    fX.Stop();
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
      std::string v = *e;
      bool ours = false;
      for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "ZIV_DISPLAY=", "HOME=", "XDG_CONFIG_HOME=",
                               "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "LSAN_OPTIONS="})
        ours = ours || v.rfind(name, 0) == 0;
      if (!ours)
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + fX.DisplayName());
    env.push_back("HOME=" + fTemp / "home");
    env.push_back("XDG_CONFIG_HOME=" + fTemp / "config");
    env.push_back("XDG_RUNTIME_DIR=" + fTemp / "runtime");
    env.push_back("XDG_DATA_HOME=" + fTemp / "data");
    // The program is built with the sanitizers too; what they report of
    // other libraries is not its fault.
    env.push_back("LSAN_OPTIONS=suppressions=" ZIV_LSAN_SUPPRESSIONS);
    return env;
  }

  void Save(const std::string& name, BRect r = BRect(0, 0, kWidth - 1, kHeight - 1)) {
    SaveScreen(fDisplay, int(r.left), int(r.top), int(r.Width()) + 1, int(r.Height()) + 1, name);
  }

  TempFolder fTemp;
  XvfbSession fX;
  Display* fDisplay = nullptr;
  std::vector<std::string> fPhotos;
  std::vector<uint32_t> fColors;
};

}  // namespace

TEST_F(ProgramXvfb, DropShowSaveQuitAndStartAgainWithThePlaylist) {
  Display* d = fDisplay;
  const std::string saved = fTemp / "home/Unser Urlaub";

  {
    Child program({ZIV_EXECUTABLE}, Environment());
    ASSERT_TRUE(program.Started());
    BRect setup;
    ASSERT_TRUE(WaitForWindow(d, "Drag Images Here", &setup)) << program.Output();
    EXPECT_EQ(setup.Width(), 200);
    const int sx = int(setup.left), sy = int(setup.top);
    ASSERT_TRUE(ScreenShows(d, "the empty list", {{BPoint(sx + 100, sy + 100), 0xffffff}}));

    // Drag the photographs from the source's window onto the list.
    std::vector<std::string> args = {ZIV_XDND_SOURCE, "600", "300"};
    args.insert(args.end(), fPhotos.begin(), fPhotos.end());
    Child source(args, Environment());
    ASSERT_TRUE(source.WaitForLine("ready")) << source.Output();
    ASSERT_TRUE(ScreenShows(d, "the drag source", {{BPoint(624, 324), 0x3060c0}}));
    ASSERT_TRUE(Xdo({"mousemove", "624", "324", "mousedown", "1"}));
    ASSERT_TRUE(source.WaitForLine("drag")) << source.Output();
    // The pointer travels to the list in steps, as a hand moves it.
    for (int step = 1; step <= 6; step++)
      ASSERT_TRUE(MoveTo(624 - step * (624 - (sx + 100)) / 6, 324 - step * (324 - (sy + 100)) / 6));
    ASSERT_TRUE(WaitFor([&] { return source.Output().find("enter ") != std::string::npos; })) << source.Output();
    ASSERT_TRUE(Xdo({"mouseup", "1"}));
    int status = -1;
    ASSERT_TRUE(source.Wait(20000000, &status)) << source.Output();
    ASSERT_EQ(status, 0) << source.Output();
    ASSERT_TRUE(WaitFor([&] { return RowHasText(d, setup, 0) && RowHasText(d, setup, 1) && RowHasText(d, setup, 2); }))
      << SaveScreen(d, 0, 0, kWidth, kHeight, "failed-drop");
    EXPECT_FALSE(RowHasText(d, setup, 3));
    Save("setup-window", BRect(setup.left, setup.top, setup.right, setup.bottom));

    // Slideshow > Go by mouse; a delay of 1 typed over the 5.000.
    ASSERT_TRUE(OpenMenu(d, sx + kShowTitle[0], sy + kShowTitle[1], sx + kGoItem[0], sy + kGoItem[1]));
    Save("slideshow-menu-open", BRect(setup.left, setup.top, setup.left + 260, setup.top + 140));
    ASSERT_TRUE(ClickAt(sx + kGoItem[0], sy + kGoItem[1]));
    BRect dialog;
    ASSERT_TRUE(WaitForWindow(d, "Slide Delay", &dialog)) << SaveScreen(d, 0, 0, kWidth, kHeight, "failed-go");
    // Keys go to the window under the pointer (no window manager runs); a
    // click on the dialog's background leaves the field's selection.
    ASSERT_TRUE(ClickAt(int(dialog.left + 40), int(dialog.top + 60)));
    Save("delay-dialog", dialog);
    ASSERT_TRUE(Xdo({"type", "--delay", "50", "1"}));
    ASSERT_TRUE(Xdo({"key", "Return"}));

    // The list's first entry is the last photograph dragged; the next
    // follows (a second later: the headless tests check the delay taken).
    const BPoint centre(kWidth / 2, kHeight / 2);
    ASSERT_TRUE(ScreenShows(d, "the show's first photograph", {{centre, fColors[2]}}));
    Save("show-first");
    ASSERT_TRUE(ScreenShows(d, "the show's second photograph", {{centre, fColors[1]}}));
    ASSERT_TRUE(Xdo({"key", "Escape"}));
    ASSERT_TRUE(ScreenShows(d, "the setup window after Escape", {{BPoint(sx + 100, sy + 150), 0xffffff}, {centre, 0}}));

    // File > Save List, a name typed into the panel, Return.
    ASSERT_TRUE(OpenMenu(d, sx + kFileTitle[0], sy + kFileTitle[1], sx + kSaveListItem[0], sy + kSaveListItem[1]));
    ASSERT_TRUE(ClickAt(sx + kSaveListItem[0], sy + kSaveListItem[1]));
    BRect panel;
    ASSERT_TRUE(WaitForWindow(d, "Save", &panel)) << SaveScreen(d, 0, 0, kWidth, kHeight, "failed-save-panel");
    // Into the (empty) name field, which the panel's layout puts along its
    // bottom edge.
    ASSERT_TRUE(ClickAt(int(panel.left + 200), int(panel.bottom - 20)));
    ASSERT_TRUE(Xdo({"type", "--delay", "40", "Unser Urlaub"}));
    Save("save-panel");
    ASSERT_TRUE(Xdo({"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return StoredType(saved) == gListMimeType; }))
      << SaveScreen(d, 0, 0, kWidth, kHeight, "failed-saving");
    EXPECT_EQ(Slurp(saved), fPhotos[2] + "\n" + fPhotos[1] + "\n" + fPhotos[0] + "\n");

    // File > Quit.
    ASSERT_TRUE(OpenMenu(d, sx + kFileTitle[0], sy + kFileTitle[1], sx + kQuitItem[0], sy + kQuitItem[1]));
    ASSERT_TRUE(ClickAt(sx + kQuitItem[0], sy + kQuitItem[1]));
    ASSERT_TRUE(program.Wait(30000000, &status)) << "the program did not quit";
    EXPECT_EQ(status, 0) << program.Output();
  }

  // Started again with the playlist: the three photographs are back, in
  // their order, on the thumbnail sheet.
  Child again({ZIV_EXECUTABLE, saved}, Environment());
  BRect setup;
  ASSERT_TRUE(WaitForWindow(d, "Drag Images Here", &setup)) << again.Output();
  EXPECT_EQ(setup.LeftTop(), BPoint(32, 32)) << "the frame saved when it quit";
  ASSERT_TRUE(WaitFor([&] { return RowHasText(d, setup, 0) && RowHasText(d, setup, 2); }))
    << SaveScreen(d, 0, 0, kWidth, kHeight, "failed-restored");
  Save("setup-window-restored", setup);
  const int sx = int(setup.left), sy = int(setup.top);
  ASSERT_TRUE(OpenMenu(d, sx + kShowTitle[0], sy + kShowTitle[1], sx + kThumbnailsItem[0], sy + kThumbnailsItem[1]));
  ASSERT_TRUE(ClickAt(sx + kThumbnailsItem[0], sy + kThumbnailsItem[1]));
  std::vector<std::pair<BPoint, uint32_t>> cells;
  for (int32 i = 0; i < 3; i++) {
    BRect cell = SlideLooper::Cell(i, 3, kWidth - 1, kHeight - 1);
    cells.push_back({BPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), fColors[2 - i]});
  }
  BRect empty = SlideLooper::Cell(3, 3, kWidth - 1, kHeight - 1);
  cells.push_back({BPoint((empty.left + empty.right) / 2, (empty.top + empty.bottom) / 2), 0});
  ASSERT_TRUE(ScreenShows(d, "the thumbnail sheet of the restored list", cells));
  Save("thumbnail-sheet");
  ASSERT_TRUE(Xdo({"key", "Escape"}));
  ASSERT_TRUE(ScreenShows(d, "the setup window after the sheet", {{BPoint(sx + 100, sy + 150), 0xffffff}}));
  ASSERT_TRUE(OpenMenu(d, sx + kFileTitle[0], sy + kFileTitle[1], sx + kQuitItem[0], sy + kQuitItem[1]));
  ASSERT_TRUE(ClickAt(sx + kQuitItem[0], sy + kQuitItem[1]));
  int status = -1;
  ASSERT_TRUE(again.Wait(30000000, &status));
  EXPECT_EQ(status, 0) << again.Output();
}
