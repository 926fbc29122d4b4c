#pragma once

// End-to-end tests on a real X display: starts Xvfb on a free display
// number, runs the test's client in a child process (a display server keeps
// its X connection for the life of its process, and Xlib ends a process
// whose server goes away), and stops Xvfb again. Also small helpers for
// reading the X screen and its windows and running tools such as xdotool
// (XvfbMonitors.h lays out monitors).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/OS.h"

extern char** environ;

namespace xvfbtest {

inline bool PathExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string FindXvfb()
{
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0)
      return p;
  return "";
}

// Runs a program found on PATH with the given arguments, no shell; true
// when it exits with status 0.
inline bool RunProgram(const char* file, std::vector<const char*> args)
{
  args.insert(args.begin(), file);
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, file, nullptr, nullptr, const_cast<char**>(args.data()), environ) != 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The 0xRRGGBB colour of one pixel of the X screen.
inline uint32_t ScreenPixel(Display* d, int x, int y)
{
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr)
    return 0xdeadbeef;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return static_cast<uint32_t>(p & 0xffffff);
}

// The X window titled name among the children of parent (the root when
// none is given; SDL's windows are children of the root) and, depth levels
// further down, theirs (under a window manager, its frames' children); 0
// when there is none.
inline Window FindWindowNamed(Display* d, const std::string& name, int depth = 0, Window parent = 0)
{
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, parent != 0 ? parent : DefaultRootWindow(d), &root, &up, &children, &count))
    return 0;
  for (unsigned int i = 0; i < count && found == 0; i++) {
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) && title != nullptr) {
      if (name == title)
        found = children[i];
      XFree(title);
    }
    if (found == 0 && depth > 0)
      found = FindWindowNamed(d, name, depth - 1, children[i]);
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

// A window manager runs once it names its check window on the root.
inline bool WindowManagerRuns(Display* d)
{
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                       &count, &rest, &data) == Success &&
                    count == 1;
  if (data != nullptr)
    XFree(data);
  return runs;
}

// Whether the window's _NET_WM_STATE holds the atom named state.
inline bool HasNetWmState(Display* d, Window w, const char* state)
{
  Atom property = XInternAtom(d, "_NET_WM_STATE", False), wanted = XInternAtom(d, state, False);
  Atom type;
  int format;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  bool has = false;
  if (XGetWindowProperty(d, w, property, 0, 64, False, XA_ATOM, &type, &format, &count, &rest, &data) ==
        Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; i++)
      has = has || atoms[i] == wanted;
    XFree(data);
  }
  return has;
}

class XvfbSession {
public:
  ~XvfbSession() { Stop(); }

  // Starts Xvfb with one screen of the given size on a display number the
  // server picks itself (-displayfd), so tests started at the same time
  // never share a server; waits until it takes connections. (The third
  // argument, a display number to start searching from, is no longer
  // needed and is ignored.) False with a reason in Error() when it does not
  // come up.
  bool Start(int width, int height, int = 0)
  {
    // A bare X server has no session bus. Without an address libdbus
    // (which SDL opens) forks dbus-launch from whichever thread opens the
    // display, and the child of a busy sanitized process can hang in the
    // allocator before it execs; programs started from here inherit this.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
      fError = "Xvfb is not installed";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      fError = "no pipe";
      return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fdArg = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<const char*> argv = {xvfb.c_str(), "-displayfd", fdArg.c_str(), "-screen", "0", screen.c_str(),
                                     "-nolisten", "tcp", "-noreset"};
    for (const std::string& a : fExtra)
      argv.push_back(a.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&fServer, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      fServer = -1;
      fError = "cannot start Xvfb";
      return false;
    }
    // The server writes its display number and a line feed once it listens.
    std::string number;
    for (bigtime_t end = system_time() + 15000000; system_time() < end;) {
      struct pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      Stop();
      fError = "Xvfb did not report its display";
      return false;
    }
    fDisplay = ":" + number;
    for (bigtime_t end = system_time() + 10000000; system_time() < end;) {
      if (Display* d = XOpenDisplay(fDisplay.c_str())) {
        XCloseDisplay(d);
        return true;
      }
      snooze(50000);
    }
    Stop();
    fError = "Xvfb did not start on " + fDisplay;
    return false;
  }

  // More arguments for the server, given before Start ("-extension",
  // "MIT-SHM" for one without shared memory).
  void SetServerArguments(std::vector<std::string> arguments) { fExtra = std::move(arguments); }

  // Runs client(display) in a child process whose display server uses
  // SDL2 on this X display; its return value is the child's exit status.
  // Returns -1 when the child died instead.
  int RunClient(const std::function<int(const std::string&)>& client)
  {
    pid_t child = fork();
    if (child < 0)
      return -1;
    if (child == 0) {
      setenv("DISPLAY", fDisplay.c_str(), 1);
      setenv("ZIV_DISPLAY", "sdl2", 1);
      unsetenv("WAYLAND_DISPLAY");
      _exit(client(fDisplay));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Stop()
  {
    if (fServer > 0) {
      kill(fServer, SIGTERM);
      waitpid(fServer, nullptr, 0);
      fServer = -1;
    }
  }

  const std::string& DisplayName() const { return fDisplay; }
  const std::string& Error() const { return fError; }
  // The X server's process, for measuring what it costs; -1 when stopped.
  pid_t ServerPid() const { return fServer; }

private:
  pid_t fServer = -1;
  std::vector<std::string> fExtra;
  std::string fDisplay;
  std::string fError;
};

}  // namespace xvfbtest
