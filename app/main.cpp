#include <cstdio>

#include "app/App.h"

int main()
{
  std::fputs("Zivezerez is not usable yet: the slideshow is still being built.\n", stderr);
  return 0;
}
