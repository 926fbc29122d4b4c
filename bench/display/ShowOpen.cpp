// show_open: how fast a show opens and steps, measured on the X screen
// with real input.
//
// Opening: the real zivezerez starts with a playlist of one picture, which
// it restores into its setup window; Slideshow > Manual is chosen with
// XTest clicks (the menu's title, then the item), and the time runs from
// the click on the item until five probe points of the screen show the
// picture where a viewer that shrinks it to fit and centres it puts them.
// The same file's bare decode is timed in this process in the same run:
// the codec library alone (libjpeg-turbo, libpng, libwebp, to 32-bit
// blue-green-red-alpha) and our translators without any window. The
// report gives open minus the codec's decode, which the show should keep
// within 50 ms.
//
// Stepping: a manual show of four 24-megapixel photographs (told apart by
// their blue), opened the same way, is stepped with left clicks, one every
// --look seconds (the time a user looks at a picture); each step is timed
// from the click until the next picture is on the screen. feh steps the
// same files in the same run (in its slide show a click shows the next
// picture). Each viewer's peak resident memory over its show is given
// too. feh missing: ours alone.
//
// It starts its own Xvfb at 1920 x 1080 without a window manager, writes
// its pictures (gradients with fine noise, so that decoding costs what a
// photograph's does) into /tmp/ziv-show-open, and starts every program as
// a fresh process with fresh settings. Medians.
//
//   show_open --ours PATH [--runs N] [--steps N] [--look SECONDS] [--wm PROGRAM]
//
// --wm runs everything under that window manager (openbox, say).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/display/BenchPictures.h"
#include "bench/display/BenchProcess.h"
#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/XvfbSession.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr double kTimeout = 30;  // seconds until a step counts as failed
constexpr const char* kPlaylistType = "application/x-vnd.qz_vistrolalist";

// Offsets from the setup window's left-top corner (its content: no window
// manager frames it): the "Slideshow" title, the "Manual" item, the list's
// first row.
constexpr int kShowTitle[2] = {79, 10}, kManualItem[2] = {123, 56};
constexpr int kListRow0[2] = {40, 30};

using bench_pictures::Picture;
using bench_pictures::Probe;
using bench_process::Median;
using bench_process::Now;
using bench_process::Pause;
using bench_process::Stop;

std::vector<Probe> ProbesFor(const Picture& p) { return bench_pictures::ProbesFor(p, kScreenW, kScreenH); }

// Each probe averages a 5 x 5 patch, so that the noise of a picture shown
// at its own size does not decide.
bool Shows(Display* d, const std::vector<Probe>& probes) { return bench_pictures::Shows(d, probes, 24, 5); }

// Starts command with a fresh home, settings and runtime folder: base with
// a number of its own, so that no program left over from an earlier run
// (a single-launch one would take the documents over) shares them.
pid_t Start(const std::vector<std::string>& command, const std::string& display, const std::string& folder) {
  static int started = 0;
  return bench_process::Start(command, display,
                              folder + "-" + std::to_string(getpid()) + "-" + std::to_string(started++));
}

// A playlist of the pictures, typed as the program recognises playlists.
bool WritePlaylist(const std::string& path, const std::vector<Picture>& pictures) {
  {
    std::ofstream out(path, std::ios::trunc);
    for (const Picture& p : pictures)
      out << p.path << "\n";
    if (!out)
      return false;
  }
  return setxattr(path.c_str(), "user.mime_type", kPlaylistType, std::strlen(kPlaylistType), 0) == 0;
}

// ---- the screen

// Waits until the probes show; the moment they first did, or -1.
double WaitShown(Display* d, const std::vector<Probe>& probes, pid_t pid) {
  for (const double start = Now(); Now() - start < kTimeout;) {
    if (Shows(d, probes))
      return Now();
    int status;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
      return -1;
    Pause(0.001);
  }
  return -1;
}

uint32_t Pixel(Display* d, int x, int y) { return xvfbtest::ScreenPixel(d, x, y); }

bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance)
      return false;
  return true;
}

// A real pointer: XTest moves it and presses its buttons as a mouse would.
void MoveTo(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

// Presses and releases a button where the pointer is; returns when the
// server has had both (the moment the click counts from is just before).
void Click(Display* d, unsigned int button) {
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
}

bool WaitFor(const std::function<bool()>& condition, double seconds = kTimeout) {
  for (const double end = Now() + seconds; Now() < end; Pause(0.002))
    if (condition())
      return true;
  return condition();
}

// Where the top-level window titled name lies on the screen, once mapped.
bool WindowAt(Display* d, const std::string& name, int* x, int* y) {
  Window w = xvfbtest::FindWindowNamed(d, name, 2);
  XWindowAttributes a;
  if (w == 0 || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
    return false;
  Window child;
  return XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
}

// The list's first row holds dark text.
bool FirstRowListed(Display* d, int sx, int sy) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), sx + 4, sy + kListRow0[1] - 7, 120, 14, AllPlanes, ZPixmap);
  if (img == nullptr)
    return false;
  int dark = 0;
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 120; x++) {
      const unsigned long v = XGetPixel(img, x, y);
      if (((v >> 16) & 0xff) < 100 && ((v >> 8) & 0xff) < 100 && (v & 0xff) < 100)
        dark++;
    }
  XDestroyImage(img);
  return dark > 20;
}

// ---- the programs

// Starts ours with the playlist, waits for its setup window with the list
// restored and opens Slideshow's menu. Returns the process (or -1), with
// the pointer resting on the "Manual" item, ready for the click.
pid_t OpenSetupMenu(Display* d, const std::string& display, const std::string& ours, const std::string& playlist,
                    const std::string& base) {
  const pid_t pid = Start({ours, playlist}, display, base);
  int sx = 0, sy = 0;
  // Where the window is, asked again each time: a window manager may still
  // move it after it is first viewable.
  bool found = false;
  if (pid < 0 || !WaitFor([&] {
        found = WindowAt(d, "Drag Images Here", &sx, &sy);
        return found && FirstRowListed(d, sx, sy);
      })) {
    if (found)
      std::fprintf(stderr, "show_open: the setup window at (%d, %d) did not show the list\n", sx, sy);
    else
      std::fprintf(stderr, "show_open: the setup window did not come up\n");
    Stop(pid);
    return -1;
  }
  MoveTo(d, sx + kShowTitle[0], sy + kShowTitle[1]);
  Click(d, 1);
  // The menu's panel grey shows right of the item's point, between its
  // label and its shortcut, once the pop-up is up.
  if (!WaitFor([&] { return Near(Pixel(d, sx + kManualItem[0] + 27, sy + kManualItem[1]), 0xd8d8d8); }, 10)) {
    std::fprintf(stderr, "show_open: the Slideshow menu did not open\n");
    Stop(pid);
    return -1;
  }
  MoveTo(d, sx + kManualItem[0], sy + kManualItem[1]);
  Pause(0.05);  // the item highlights; a hand does not click faster
  return pid;
}

// ---- bare decodes, to 32-bit blue-green-red-alpha as the show needs

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string data(size_t(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0);
  in.read(data.data(), std::streamsize(data.size()));
  return data;
}

// The codec library alone, reading the file; milliseconds, -1 on failure.
// The output is not cleared first: the decoder writes every byte.
double CodecDecode(const Picture& p) {
  const double start = Now();
  bool ok = false;
  if (p.format == B_JPEG_FORMAT) {
    const std::string data = Slurp(p.path);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    if (tj != nullptr &&
        tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(data.data()), data.size(), &w, &h, &sub,
                            &space) == 0) {
      std::unique_ptr<unsigned char[]> out(new unsigned char[size_t(w) * h * 4]);
      ok = tjDecompress2(tj, reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.get(), w, w * 4,
                         h, TJPF_BGRA, 0) == 0;
    }
    if (tj != nullptr)
      tjDestroy(tj);
  } else if (p.format == B_PNG_FORMAT) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, p.path.c_str())) {
      image.format = PNG_FORMAT_BGRA;
      std::unique_ptr<unsigned char[]> out(new unsigned char[PNG_IMAGE_SIZE(image)]);
      ok = png_image_finish_read(&image, nullptr, out.get(), 0, nullptr) != 0;
    }
    png_image_free(&image);
  } else if (p.format == B_WEBP_FORMAT) {
    const std::string data = Slurp(p.path);
    int w = 0, h = 0;
    uint8_t* out = WebPDecodeBGRA(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &w, &h);
    ok = out != nullptr;
    WebPFree(out);
  }
  return ok ? (Now() - start) * 1000 : -1;
}

// Our translators, as the show decodes, without any window.
double TranslatorDecode(const Picture& p) {
  const double start = Now();
  BFile file(p.path.c_str(), B_READ_ONLY);
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  translator_info info;
  BBitmapStream stream;
  BBitmap* bitmap = nullptr;
  const bool ok = file.InitCheck() == B_OK &&
                  roster->Identify(&file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) == B_OK &&
                  roster->Translate(&file, &info, nullptr, &stream, B_TRANSLATOR_BITMAP) == B_OK &&
                  stream.DetachBitmap(&bitmap) == B_OK;
  delete bitmap;
  return ok ? (Now() - start) * 1000 : -1;
}

// ---- the two measurements

struct Opening {
  double open = -1, codec = -1, translator = -1;
};

Opening MeasureOpening(Display* d, const std::string& display, const std::string& ours, const Picture& p,
                       const std::string& folder, int runs) {
  const std::string playlist = folder + "/one-" + std::to_string(p.width) + "." +
                               p.path.substr(p.path.rfind('.') + 1) + ".list";
  Opening result;
  if (!WritePlaylist(playlist, {p}))
    return result;
  const std::vector<Probe> probes = ProbesFor(p);
  std::vector<double> open, codec, translator;
  for (int r = 0; r < runs; r++) {
    const pid_t pid = OpenSetupMenu(d, display, ours, playlist, folder + "/runs/open");
    if (pid < 0)
      break;
    if (Shows(d, probes)) {
      std::fprintf(stderr, "show_open: the picture is on the screen before the show\n");
      Stop(pid);
      break;
    }
    const double start = Now();
    Click(d, 1);
    const double at = WaitShown(d, probes, pid);
    open.push_back(at > 0 ? (at - start) * 1000 : -1);
    Stop(pid);
    // The decodes, taking turns with the program's runs.
    codec.push_back(CodecDecode(p));
    translator.push_back(TranslatorDecode(p));
    // The screen is black without the program: wait for its windows to go.
    WaitFor([&] { return !Shows(d, probes); }, 10);
  }
  result.open = Median(open);
  result.codec = Median(codec);
  result.translator = Median(translator);
  return result;
}

// Steps a show that is on its first picture with clicks in the middle of
// the screen; the milliseconds of each step.
std::vector<double> Steps(Display* d, pid_t pid, const std::vector<Picture>& set, int steps, double look) {
  std::vector<double> times;
  MoveTo(d, kScreenW / 2, kScreenH / 2);
  for (int s = 1; s <= steps; s++) {
    Pause(look);
    const std::vector<Probe> next = ProbesFor(set[s % set.size()]);
    const double start = Now();
    Click(d, 1);
    const double at = WaitShown(d, next, pid);
    if (at < 0) {
      std::fprintf(stderr, "show_open: step %d did not show its picture\n", s);
      break;
    }
    times.push_back((at - start) * 1000);
  }
  return times;
}

int Usage() {
  std::fprintf(stderr, "usage: show_open --ours PATH [--runs N] [--steps N] [--look SECONDS] [--wm PROGRAM]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ours, wm;
  int runs = 7, steps = 12;
  double look = 1.0;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--ours" && i + 1 < argc)
      ours = argv[++i];
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--steps" && i + 1 < argc)
      steps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--look" && i + 1 < argc)
      look = std::max(0.0, std::atof(argv[++i]));
    else if (a == "--wm" && i + 1 < argc)
      wm = argv[++i];
    else
      return Usage();
  }
  if (ours.empty() || access(ours.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "show_open: --ours must name the zivezerez executable\n");
    return 2;
  }
  const bool haveFeh = access("/usr/bin/feh", X_OK) == 0 || access("/usr/local/bin/feh", X_OK) == 0;

  const std::string folder = "/tmp/ziv-show-open";
  mkdir(folder.c_str(), 0700);
  // The programs' homes, settings and runtime folders of this run.
  std::filesystem::remove_all(folder + "/runs");
  mkdir((folder + "/runs").c_str(), 0700);
  const std::vector<Picture> pictures = {
    {"1920x1080 JPEG", folder + "/p1080.jpg", 1920, 1080, B_JPEG_FORMAT, 128},
    {"6000x4000 JPEG", folder + "/p24mp.jpg", 6000, 4000, B_JPEG_FORMAT, 128},
    {"3840x2160 PNG", folder + "/p4k.png", 3840, 2160, B_PNG_FORMAT, 128},
    {"3840x2160 WebP", folder + "/p4k.webp", 3840, 2160, B_WEBP_FORMAT, 128},
  };
  std::vector<Picture> stepping;
  for (int i = 0; i < 4; i++)
    stepping.push_back({"6000x4000 JPEG", folder + "/step" + std::to_string(i) + ".jpg", 6000, 4000, B_JPEG_FORMAT,
                        20 + 70 * i});
  for (const std::vector<Picture>* set : {&pictures, static_cast<const std::vector<Picture>*>(&stepping)})
    for (const Picture& p : *set)
      if (!bench_pictures::Write(p)) {
        std::fprintf(stderr, "show_open: could not write %s\n", p.path.c_str());
        return 1;
      }

  xvfbtest::XvfbSession xvfb;
  if (!xvfb.Start(kScreenW, kScreenH)) {
    std::fprintf(stderr, "show_open: %s\n", xvfb.Error().c_str());
    return 1;
  }
  const std::string display = xvfb.DisplayName();
  Display* d = XOpenDisplay(display.c_str());
  // Windows come and go while the screen is searched; an error about one
  // that has gone must not end the run.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int event, error, major, minor;
  if (d == nullptr || !XTestQueryExtension(d, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "show_open: no X display with XTest on %s\n", display.c_str());
    return 1;
  }

  pid_t wmPid = -1;
  if (!wm.empty()) {
    wmPid = Start({wm}, display, folder + "/runs/wm");
    if (!WaitFor([&] { return xvfbtest::WindowManagerRuns(d); }, 20)) {
      std::fprintf(stderr, "show_open: %s did not start\n", wm.c_str());
      Stop(wmPid);
      return 1;
    }
  }

  std::printf("opening a show: the click on Slideshow > Manual until the picture is on an Xvfb screen of %dx%d, "
              "%s%s; medians of %d runs\n",
              kScreenW, kScreenH, wm.empty() ? "no window manager" : "window manager ", wm.c_str(), runs);
  std::printf("%-16s %9s %12s %14s %13s %6s\n", "picture", "open ms", "codec ms", "translator ms", "open-codec",
              "goal");
  bool ok = true;
  for (const Picture& p : pictures) {
    const Opening o = MeasureOpening(d, display, ours, p, folder, runs);
    ok = ok && o.open > 0;
    const double over = o.open > 0 && o.codec > 0 ? o.open - o.codec : -1;
    std::printf("%-16s %9.1f %12.1f %14.1f %13.1f %6s\n", p.name.c_str(), o.open, o.codec, o.translator, over,
                o.open > 0 && o.codec > 0 ? (over <= 50 ? "met" : "missed") : "-");
    std::fflush(stdout);
  }

  // Stepping: one show each, a click every look seconds.
  const std::string playlist = folder + "/stepping.list";
  std::vector<double> oursSteps, fehSteps;
  double oursMb = -1, fehMb = -1;
  if (WritePlaylist(playlist, stepping)) {
    const pid_t pid = OpenSetupMenu(d, display, ours, playlist, folder + "/runs/step");
    if (pid > 0) {
      Click(d, 1);
      if (WaitShown(d, ProbesFor(stepping[0]), pid) > 0)
        oursSteps = Steps(d, pid, stepping, steps, look);
      oursMb = Stop(pid);
    }
    if (haveFeh) {
      WaitFor([&] { return !Shows(d, ProbesFor(stepping[0])); }, 10);
      std::vector<std::string> command = {"feh", "--fullscreen", "--hide-pointer"};
      for (const Picture& p : stepping)
        command.push_back(p.path);
      const pid_t feh = Start(command, display, folder + "/runs/feh");
      if (WaitShown(d, ProbesFor(stepping[0]), feh) > 0)
        fehSteps = Steps(d, feh, stepping, steps, look);
      fehMb = Stop(feh);
    }
  }
  const double o = Median(oursSteps), f = Median(fehSteps);
  ok = ok && o > 0;
  std::printf("stepping a manual show of four 6000x4000 JPEGs, a click every %.1f s, median of %d steps:\n", look,
              steps);
  std::printf("  ours %8.1f ms, peak memory %6.0f MB\n", o, oursMb);
  if (haveFeh)
    std::printf("  feh  %8.1f ms, peak memory %6.0f MB\n  ratio %7.2f (goal 0.5)\n", f, fehMb,
                o > 0 && f > 0 ? o / f : -1.0);
  else
    std::printf("  feh is not installed: no comparison\n");
  XCloseDisplay(d);
  Stop(wmPid);
  xvfb.Stop();
  std::filesystem::remove_all(folder + "/runs");
  return ok ? 0 : 1;
}
