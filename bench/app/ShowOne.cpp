// ziv_show_one: opens a full-screen show of the files given, in a fresh
// process and with nothing else around it, as the first-picture benchmark
// (bench/display/FirstPicture.cpp) needs to compare the show's start-up
// with other viewers'. A manual show by default; --auto SECONDS makes it an
// automatic one with that delay. Runs until it is killed.
//
//   ziv_show_one [--auto SECONDS] FILE...

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/SlideLooper.h"
#include "app/SlideWnd.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BStringItem.h"
#include "platform/support/BList.h"

int main(int argc, char** argv) {
  long mode = 1;
  float delay = 5.0f;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--auto") == 0) {
    mode = 0;
    delay = static_cast<float>(std::atof(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--auto SECONDS] FILE...\n", argv[0]);
    return 2;
  }
  BList* list = new BList(argc);
  for (int i = first; i < argc; i++)
    list->AddItem(new BStringItem(argv[i], 0, true));
  // The first picture decodes while the display opens: asking for the
  // screen's size waits for that.
  SlideLooper::DecodeAhead(argv[first]);
  BRect screen = BScreen().Frame();
  new SlideWnd(screen.Width(), screen.Height(), list, mode, delay);
  for (;;)
    pause();
}
