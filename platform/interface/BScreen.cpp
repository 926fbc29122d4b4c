#include "platform/interface/BScreen.h"

#include "platform/display/DisplayServer.h"

BScreen::BScreen(screen_id) {}

BScreen::BScreen(BWindow*) {}

BRect BScreen::Frame() const {
  return display::DisplayServer::Get().ScreenFrame();
}
