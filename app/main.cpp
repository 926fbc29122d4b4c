#include <cstdio>

#include "app/App.h"

int main()
{
  std::fputs("Zivezerez is not usable yet: its setup window and application object are still being built.\n", stderr);
  return 0;
}
