// A tiny application for the single-launch tests: prints what it receives,
// one line per event, and quits when it is handed a file named "quit".
// A file named "quitnow" ends the loop at once, before anything queued
// behind it; one named "hold" keeps the application's thread busy until a
// line (or the end) comes on stdin, printing "queued <n>" whenever the
// number of messages waiting in its queue changes. The signature comes
// from ZIV_TEST_SIGNATURE so that tests do not meet a real instance.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/app/BApplication.h"

class SingleLaunchApp : public BApplication {
public:
  explicit SingleLaunchApp(const char* signature) : BApplication(signature) {}

  void ReadyToRun() override
  {
    std::printf("ready\n");
    std::fflush(stdout);
  }

  void RefsReceived(BMessage* message) override
  {
    std::string line = "refs";
    bool quit = false, quitNow = false, hold = false;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
      line += " " + (ref.directory == "/" ? "" : ref.directory) + "/" + ref.name;
      quit = quit || ref.name == "quit";
      quitNow = quitNow || ref.name == "quitnow";
      hold = hold || ref.name == "hold";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (hold)
      Hold();
    if (quit)
      PostMessage(B_QUIT_REQUESTED);
    if (quitNow)
      Quit();
  }

private:
  void Hold()
  {
    int32 shown = -1;
    for (;;) {
      int32 queued = CountQueuedMessages();
      if (queued != shown) {
        std::printf("queued %d\n", int(queued));
        std::fflush(stdout);
        shown = queued;
      }
      pollfd p{0, POLLIN, 0};
      if (poll(&p, 1, 10) != 0)
        break;
    }
    char drain[64];
    (void)!read(0, drain, sizeof(drain));
  }
};

int main()
{
  const char* signature = std::getenv("ZIV_TEST_SIGNATURE");
  SingleLaunchApp app(signature ? signature : "application/x-vnd.ziv-single-launch-test");
  app.Run();
  std::printf("done\n");
  return 0;
}
