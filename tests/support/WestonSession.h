#pragma once

// A scaled Wayland desktop for end-to-end tests: Weston with its X11
// backend runs as a client of an Xvfb (XvfbSession), so what it composes
// can be read from the X screen, and X pointer input (xdotool) reaches its
// Wayland clients. Its output has width x height points at a whole scale,
// so width * scale pixels across, as a HiDPI laptop's panel has them.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"
#include "tests/support/XvfbSession.h"

namespace xvfbtest {

inline bool HasWeston()
{
  return access("/usr/bin/weston", X_OK) == 0;
}

class WestonSession {
public:
  ~WestonSession() { Stop(); }

  // Starts Weston on the X display xDisplay with one output; waits until
  // it takes clients and its output window is on the X screen. False with
  // a reason in Error() otherwise.
  bool Start(const std::string& xDisplay, int width, int height, int scale)
  {
    char folder[] = "/tmp/ziv-weston-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      fError = "no runtime folder";
      return false;
    }
    fRuntime = folder;
    fSocket = "wayland-ziv";
    std::vector<std::string> args = {"weston", "--backend=x11-backend.so", "--use-pixman",
                                      "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                      "--scale=" + std::to_string(scale), "--socket=" + fSocket, "--no-config",
                                      "--shell=kiosk-shell.so", "--idle-time=0"};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"DISPLAY=" + xDisplay, "XDG_RUNTIME_DIR=" + fRuntime};
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&fServer, "/usr/bin/weston", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      fServer = -1;
      fError = "cannot start weston";
      return false;
    }
    Display* d = XOpenDisplay(xDisplay.c_str());
    for (bigtime_t end = system_time() + 20000000; d != nullptr && system_time() < end; snooze(50000)) {
      if (PathExists(fRuntime + "/" + fSocket) && OutputWindow(d, &fOutputX, &fOutputY)) {
        XCloseDisplay(d);
        return true;
      }
      int status = 0;
      if (waitpid(fServer, &status, WNOHANG) == fServer) {
        fServer = -1;
        break;
      }
    }
    if (d != nullptr)
      XCloseDisplay(d);
    Stop();
    fError = "weston did not start on " + xDisplay;
    return false;
  }

  // Runs client(xDisplay) in a child process whose display server uses
  // SDL2's Wayland driver on this compositor (no X display in its
  // environment); its return value is the child's exit status, -1 when the
  // child died.
  int RunClient(const std::string& xDisplay, const std::function<int(const std::string&)>& client)
  {
    pid_t child = fork();
    if (child < 0)
      return -1;
    if (child == 0) {
      setenv("WAYLAND_DISPLAY", fSocket.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "wayland", 1);
      setenv("ZIV_DISPLAY", "sdl2", 1);
      unsetenv("DISPLAY");
      _exit(client(xDisplay));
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
    if (!fRuntime.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(fRuntime, ignored);
      fRuntime.clear();
    }
  }

  // Where the output's left-top pixel lies on the X screen.
  int OutputX() const { return fOutputX; }
  int OutputY() const { return fOutputY; }
  const std::string& Error() const { return fError; }

private:
  // Weston's output window: the one mapped child of the X root.
  static bool OutputWindow(Display* d, int* x, int* y)
  {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
      return false;
    for (unsigned int i = 0; i < count && !found; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
        *x = a.x;
        *y = a.y;
        found = true;
      }
    }
    if (children != nullptr)
      XFree(children);
    return found;
  }

  pid_t fServer = -1;
  std::string fRuntime;
  std::string fSocket;
  std::string fError;
  int fOutputX = 0, fOutputY = 0;
};

}  // namespace xvfbtest
