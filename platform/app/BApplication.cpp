#include "platform/app/BApplication.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/app/LaunchServer.h"
#include "platform/app/LooperList.h"
#include "platform/storage/PathUtils.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Posted to the application when a window has gone, so that a pending quit
// can finish on the application's thread.
constexpr uint32 kWindowGone = four_char_code("_WGN");

std::string CurrentFolder()
{
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) ? buffer : "/";
}

std::string RealFolder(const std::string& path)
{
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : path;
}

// The ref of a path: its folder resolved, its leaf kept without following
// a link, except that a path ending in "/", "." or ".." is resolved whole
// first. False for an empty path and for the root.
bool RefForPath(std::string path, entry_ref* ref)
{
  if (path.empty())
    return false;
  if (path[0] != '/')
    path = CurrentFolder() + "/" + path;
  std::string folder, leaf;
  split_path(path, &folder, &leaf);
  if (path.back() == '/' || leaf == "." || leaf == "..") {
    path = RealFolder(path);
    split_path(path, &folder, &leaf);
  }
  if (leaf.empty())
    return false;
  *ref = entry_ref(folder == "/" ? folder : RealFolder(folder), leaf);
  return true;
}

}  // namespace

BApplication::BApplication(const char* signature) : BLooper("application")
{
  InitApplication(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper("application")
{
  InitApplication(signature, error);
}

void BApplication::InitApplication(const char* signature, status_t* error)
{
  fSignature = signature ? signature : "";
  fMainThread = find_thread(nullptr);
  status_t status = B_OK;
  if (fSignature.empty())
    status = B_BAD_VALUE;
  else if (be_app != nullptr)
    status = B_NOT_ALLOWED;
  if (status == B_OK) {
    ReadCommandLine();
    fLaunchServer = new LaunchServer(fSignature);
    BMessage refs(B_REFS_RECEIVED);
    for (auto& ref : fRefs)
      refs.AddRef("refs", &ref);
    if (fLaunchServer->Claim(refs) == LaunchServer::kHandedOver) {
      delete fLaunchServer;
      fLaunchServer = nullptr;
      // The running instance has the documents; this launch is done.
      if (error == nullptr)
        std::exit(0);
      status = B_ALREADY_RUNNING;
    }
  }
  fInitStatus = status;
  if (error)
    *error = status;
  if (status != B_OK)
    return;
  be_app = this;
  be_app_messenger = BMessenger(this);
  // Documents from later launches queue up until Run starts the loop.
  fLaunchServer->Serve(be_app_messenger);
}

BApplication::~BApplication()
{
  delete fLaunchServer;
  if (be_app == this) {
    be_app = nullptr;
    be_app_messenger = BMessenger();
  }
}

void BApplication::ReadCommandLine()
{
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos)
      end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  fArgs.push_back(args.empty() ? "" : args[0]);
  for (size_t i = 1; i < args.size(); i++) {
    struct stat st;
    entry_ref ref;
    if (!args[i].empty() && lstat(args[i].c_str(), &st) == 0 && RefForPath(args[i], &ref))
      fRefs.push_back(ref);
    else
      fArgs.push_back(args[i]);
  }
}

void BApplication::QueueStartMessages()
{
  // Pushed to the front in reverse, so they come before anything that was
  // posted before Run: argv, then refs, then ready-to-run.
  Enqueue(new BMessage(B_READY_TO_RUN), Token(), true);
  if (!fRefs.empty()) {
    auto* refs = new BMessage(B_REFS_RECEIVED);
    for (auto& ref : fRefs)
      refs->AddRef("refs", &ref);
    Enqueue(refs, Token(), true);
  }
  if (fArgs.size() > 1) {
    auto* argv = new BMessage(B_ARGV_RECEIVED);
    argv->AddInt32("argc", int32(fArgs.size()));
    for (auto& arg : fArgs)
      argv->AddString("argv", arg.c_str());
    Enqueue(argv, Token(), true);
  }
}

thread_id BApplication::Run()
{
  if (fInitStatus != B_OK)
    return fInitStatus;
  if (Thread() >= 0)
    return B_BAD_THREAD_STATE;
  QueueStartMessages();
  RunLoopOnCallingThread();
  // Documents handed over from now on would never be handled: they are
  // refused, and the next launch takes the socket.
  if (fLaunchServer)
    fLaunchServer->Stop();
  // A window unregisters while its destructor still runs on its own thread;
  // wait for those threads so that none outlives Run.
  std::vector<thread_id> departing;
  {
    std::lock_guard<std::mutex> lock(fWindowsMutex);
    departing.swap(fDepartingThreads);
  }
  for (thread_id thread : departing)
    wait_for_thread(thread, nullptr);
  return find_thread(nullptr);
}

void BApplication::Quit()
{
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (!fQuitting) {
      fQuitting = true;
      fQuitter = find_thread(nullptr);
    }
    // Under the lock: Run may return, and the object go, as soon as it is
    // released.
    fQueueChanged.notify_all();
  }
}

bool BApplication::QuitRequested()
{
  std::vector<WindowEntry> windows;
  {
    std::lock_guard<std::mutex> lock(fWindowsMutex);
    windows = fWindows;
  }
  if (windows.empty())
    return true;
  // Each window decides on its own thread; the loop goes on meanwhile and
  // quits when the last window has gone (CheckQuitDone), unless one refuses
  // (kQuitRefused). A refusal names the round it answers, so that a late
  // one to an earlier request is ignored.
  fQuitPending = true;
  fQuitRound++;
  BMessage request(B_QUIT_REQUESTED);
  request.AddInt32(kQuitRoundField, fQuitRound);
  bool refused = false;
  for (auto& window : windows)
    if (!AskWindowToQuit(window, request))
      refused = true;
  if (refused)
    fQuitPending = false;
  return false;
}

bool BApplication::AskWindowToQuit(const WindowEntry& window, const BMessage& request)
{
  bool hasRun;
  {
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    BLooper* looper = looper_list::ByToken(window.looperToken);
    if (looper == nullptr)
      return true;  // gone meanwhile
    hasRun = looper->HasRun();
  }
  if (!hasRun && window.messenger.LockTarget()) {
    // Never shown, so no thread of its own would ever read the request: it
    // decides here. Locked, it cannot start meanwhile; if it just did, it
    // is asked on its thread like the others.
    BLooper* looper = window.looper;  // alive: its lock is held
    if (!looper->HasRun()) {
      if (!looper->QuitRequested()) {
        looper->Unlock();
        return false;
      }
      looper->Quit();
      return true;
    }
    looper->Unlock();
  }
  BMessage copy(request);
  window.messenger.SendMessage(&copy);
  return true;
}

void BApplication::CheckQuitDone()
{
  if (fQuitPending && CountWindows() == 0)
    Quit();
}

void BApplication::ReadyToRun() {}

void BApplication::ArgvReceived(int32, char**) {}

void BApplication::RefsReceived(BMessage*) {}

void BApplication::AboutRequested() {}

void BApplication::MessageReceived(BMessage* message)
{
  BLooper::MessageReceived(message);
}

void BApplication::DeliverArgv(BMessage* message)
{
  std::vector<std::string> args;
  const char* arg;
  for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; i++)
    args.push_back(arg);
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  ArgvReceived(int32(args.size()), argv.data());
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
  if (message == nullptr || handler != this) {
    BLooper::DispatchMessage(message, handler);
    return;
  }
  switch (message->what) {
    case B_READY_TO_RUN:
      fLaunching = false;
      ReadyToRun();
      break;
    case B_ARGV_RECEIVED:
      DeliverArgv(message);
      break;
    case B_REFS_RECEIVED:
      if (fLaunchServer == nullptr || fLaunchServer->Deliver(message))
        RefsReceived(message);
      break;
    case B_ABOUT_REQUESTED:
      AboutRequested();
      break;
    case B_QUIT_REQUESTED:
      if (QuitRequested())
        Quit();
      break;
    case kWindowGone:
      CheckQuitDone();
      break;
    case kQuitRefused:
      if (message->GetInt32(kQuitRoundField, -1) == fQuitRound)
        fQuitPending = false;
      break;
    default:
      MessageReceived(message);
      break;
  }
}

status_t BApplication::GetAppInfo(app_info* info) const
{
  if (info == nullptr)
    return B_BAD_VALUE;
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0)
    return B_ERROR;
  path[length] = '\0';
  entry_ref ref;
  if (!RefForPath(path, &ref))
    return B_ERROR;
  *info = app_info();
  info->thread = fMainThread;
  info->team = getpid();
  info->flags = B_SINGLE_LAUNCH;
  info->ref = ref;
  std::strncpy(info->signature, fSignature.c_str(), sizeof(info->signature) - 1);
  return B_OK;
}

bool BApplication::IsLaunching() const
{
  return fLaunching;
}

int32 BApplication::CountWindows() const
{
  std::lock_guard<std::mutex> lock(fWindowsMutex);
  return int32(fWindows.size());
}

BWindow* BApplication::WindowAt(int32 index) const
{
  std::lock_guard<std::mutex> lock(fWindowsMutex);
  if (index < 0 || size_t(index) >= fWindows.size())
    return nullptr;
  return fWindows[size_t(index)].window;
}

void BApplication::RegisterWindow(BWindow* window, BLooper* looper)
{
  if (window == nullptr || looper == nullptr)
    return;
  std::lock_guard<std::mutex> lock(fWindowsMutex);
  for (auto& entry : fWindows)
    if (entry.window == window)
      return;
  fWindows.push_back({window, looper, looper->LooperToken(), BMessenger(looper)});
}

void BApplication::UnregisterWindow(BWindow* window)
{
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(fWindowsMutex);
    auto it = std::find_if(fWindows.begin(), fWindows.end(), [&](auto& e) { return e.window == window; });
    if (it != fWindows.end()) {
      thread_id self = find_thread(nullptr);
      bool ownThread = it->looper->Thread() == self && self != fMainThread;
      fWindows.erase(it);
      removed = true;
      if (ownThread) {
        // Forget threads that have already ended, so the list stays short
        // in a program that opens and closes many windows.
        std::erase_if(fDepartingThreads, [](thread_id t) { return !thread_is_alive(t); });
        fDepartingThreads.push_back(self);
      }
    }
  }
  if (removed)
    be_app_messenger.SendMessage(kWindowGone);
}
