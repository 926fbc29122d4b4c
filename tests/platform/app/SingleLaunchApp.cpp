// A tiny application for the single-launch tests: prints what it receives,
// one line per event, and quits when it is handed a file named "quit".
// The signature comes from ZIV_TEST_SIGNATURE so that tests do not meet a
// real instance.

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
    bool quit = false;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
      line += " " + (ref.directory == "/" ? "" : ref.directory) + "/" + ref.name;
      quit = quit || ref.name == "quit";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (quit)
      PostMessage(B_QUIT_REQUESTED);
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
