#pragma once

// The application object: a looper that runs on the thread that calls
// Run() (the main thread), and the one be_app of the process.
//
// Start. The constructor reads the command line (/proc/self/cmdline).
// Arguments that name existing files become one B_REFS_RECEIVED with the
// "refs" field; other arguments, after the program name, reach
// ArgvReceived. Run() delivers them in that order, then B_READY_TO_RUN,
// before anything else the loop handles.
//
// Single launch. The first instance of a signature listens on a per-user
// socket ($XDG_RUNTIME_DIR, else a private 0700 folder ziv-<uid> in
// $TMPDIR or /tmp; one that is not private turns single launch off, said
// once on stderr) named from the signature; only the same user may
// connect. A second launch, in its constructor, hands its refs to the
// running instance (which receives them as B_REFS_RECEIVED) and ends the
// process with status 0. It does so only once the running instance has
// taken them: when that one cannot (its queue is full, it is quitting, it
// does not answer), the second launch runs as an instance of its own. The
// constructor with an error pointer does not end the process: it reports
// B_ALREADY_RUNNING there and in InitCheck(), and Run then returns at once.
// When Run's loop ends, the instance stops taking documents. Test programs
// should use a signature of their own.
//
// Quit. B_QUIT_REQUESTED asks QuitRequested(); the default asks every
// registered window to quit (posting B_QUIT_REQUESTED to it, so that the
// window decides on its own thread; a window that was never shown has no
// thread and decides on the application's) and agrees once none is left;
// the loop keeps running meanwhile, so windows that post to the application
// while they close are served. Then Run returns. When a window refuses, the
// quit is over: the windows that agreed have gone, and the application goes
// on until it is asked again. Quit() from any thread ends Run without
// asking; the object itself is not deleted (main owns it).

#include <mutex>
#include <string>
#include <vector>

#include "platform/app/BLooper.h"
#include "platform/app/BMessenger.h"
#include "platform/storage/entry_ref.h"

class BWindow;
class LaunchServer;

struct app_info {
  thread_id thread = -1;
  team_id team = -1;
  port_id port = -1;
  uint32 flags = 0;
  entry_ref ref;             // the running executable
  char signature[256] = {};  // the application's MIME signature
};

class BApplication : public BLooper {
public:
  explicit BApplication(const char* signature);
  BApplication(const char* signature, status_t* error);
  ~BApplication() override;

  status_t InitCheck() const { return fInitStatus; }

  // Runs the loop on the calling thread until the application quits;
  // returns the loop's thread id (an error status when it could not run).
  thread_id Run() override;
  // Ends Run; the object stays (it is not deleted as other loopers are).
  void Quit() override;
  bool QuitRequested() override;

  virtual void ReadyToRun();
  virtual void ArgvReceived(int32 argc, char** argv);
  virtual void RefsReceived(BMessage* message);
  virtual void AboutRequested();

  void MessageReceived(BMessage* message) override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;

  status_t GetAppInfo(app_info* info) const;
  const char* Signature() const { return fSignature.c_str(); }
  bool IsLaunching() const;

  // Windows. The window class registers every window while it exists:
  // RegisterWindow from its constructor, UnregisterWindow when it goes away
  // (before its looper is freed). looper is the window seen as a looper.
  // Both may be called from any thread. Run returns only once the threads of
  // the windows that went away have ended, so nothing of a window still runs
  // when the program tears down. WindowAt's pointer is valid only
  // while the window is known to exist (e.g. with its lock held).
  int32 CountWindows() const;
  BWindow* WindowAt(int32 index) const;
  void RegisterWindow(BWindow* window, BLooper* looper);
  void UnregisterWindow(BWindow* window);

private:
  struct WindowEntry {
    BWindow* window;
    BLooper* looper;
    int32 looperToken;
    BMessenger messenger;
  };

  void InitApplication(const char* signature, status_t* error);
  void ReadCommandLine();
  void QueueStartMessages();
  // Asks one window to quit for the application's quit; false when it
  // refused at once (a window that was never shown decides here).
  bool AskWindowToQuit(const WindowEntry& window, const BMessage& request);
  void CheckQuitDone();
  void DeliverArgv(BMessage* message);

  std::string fSignature;
  status_t fInitStatus = B_NO_INIT;
  bool fLaunching = true;
  bool fQuitPending = false;  // the application's thread only, as is the round
  int32 fQuitRound = 0;
  mutable std::mutex fWindowsMutex;
  std::vector<WindowEntry> fWindows;
  std::vector<thread_id> fDepartingThreads;  // window threads still finishing
  std::vector<std::string> fArgs;  // argv[0] followed by the non-file arguments
  std::vector<entry_ref> fRefs;
  LaunchServer* fLaunchServer = nullptr;
  thread_id fMainThread = -1;
};

extern BApplication* be_app;
// Targets be_app; invalid while there is no application object.
extern BMessenger be_app_messenger;
