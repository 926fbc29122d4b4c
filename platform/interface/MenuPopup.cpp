/*
 * Puts a menu on the screen as a native display window. The constructor only measures the menu,
 * Show creates the window and presents the first picture, and Redraw presents later ones. Both
 * draw through Render, which lets the menu paint into an off-screen bitmap and hands the display a
 * copy of the pixels. Input takes the other way: Sink packs each mouse or key event into a message
 * for the owner window.
 */
#include "platform/interface/MenuPopup.h"

#include <cstring>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowPrivate.h"

// Runs on the display server thread: hands every event to the owner window
// and returns.
class MenuPopup::Sink : public display::DisplaySink {
public:
  explicit Sink(BWindow* owner) : fOwner(owner, owner) {}

  void HandleDisplayEvent(const display::DisplayEvent& e) override {
    using display::EventType;
    switch (e.type) {
      case EventType::MouseDown:
      case EventType::MouseUp:
      case EventType::MouseMoved:
      case EventType::KeyDown:
      case EventType::KeyUp:
        break;
      default:
        return;  // the pop-up never closes, moves or takes the focus on its own
    }
    BMessage m(window_private::kMenuInput);
    m.AddInt32("event", static_cast<int32>(e.type));
    m.AddInt32("popup", e.window);
    m.AddPoint("where", BPoint(e.x, e.y));
    m.AddInt32("buttons", static_cast<int32>(e.buttons));
    m.AddInt32("modifiers", static_cast<int32>(e.modifiers));
    m.AddString("bytes", e.bytes);
    fOwner.SendMessage(&m);
  }

private:
  BMessenger fOwner;
};

MenuPopup::MenuPopup(BWindow* owner, BMenu* menu) : fMenu(menu), fSink(std::make_unique<Sink>(owner)) {
  fSize = fMenu->LayoutItems();
}

// The body runs before the members are destroyed, so the native window is gone while the sink it
// reports to still exists.
MenuPopup::~MenuPopup() {
  if (fNative != 0)
    display::DisplayServer::Get().DestroyWindow(fNative);
}

void MenuPopup::Show(BPoint where, int32 highlighted) {
  if (fNative != 0)
    return;
  // Made where it shows: a pop-up window is not moved by anyone after it
  // is mapped, and some displays ignore moves before that.
  fFrame = fSize.OffsetToCopy(where.x, where.y);
  display::WindowSpec spec;
  spec.frame = fFrame;
  spec.title = fMenu->Name();
  spec.decorated = false;
  spec.resizable = false;
  spec.floating = true;
  spec.avoidFocus = true;
  spec.popup = true;
  display::DisplayServer& server = display::DisplayServer::Get();
  // Render presents only when fNative is set, so the window has to be created before the first
  // drawing.
  fNative = server.CreateWindow(spec, fSink.get());
  Render(highlighted);
  server.ShowWindow(fNative, true);
}

void MenuPopup::Redraw(int32 highlighted, bool relayout) {
  if (relayout) {
    BRect size = fMenu->LayoutItems();
    if (size != fSize) {
      fSize = size;
      // Only the size changes; the left-top corner stays where Show put it. Width() is right minus
      // left, so a frame from 0 to 99 gives 99 and needs the added 1 to cover 100 pixels.
      fFrame = fSize.OffsetToCopy(fFrame.left, fFrame.top);
      if (fNative != 0)
        display::DisplayServer::Get().ResizeWindow(fNative, static_cast<int32>(fFrame.Width()) + 1,
                                                   static_cast<int32>(fFrame.Height()) + 1);
    }
  }
  Render(highlighted);
}

void MenuPopup::Render(int32 highlighted) {
  // The bitmap and its view are kept between redraws and replaced together when the size changes,
  // since the view goes with the bitmap that owns it.
  if (fBitmap == nullptr || fBitmap->Bounds() != fSize) {
    fBitmap = std::make_unique<BBitmap>(fSize, B_RGB32, true);
    if (!fBitmap->IsValid()) {
      fBitmap.reset();
      fView = nullptr;
      return;
    }
    fView = new BView(fSize, "menu", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    BFont font;
    fMenu->GetFont(&font);
    fView->SetFont(&font);
    fBitmap->AddChild(fView);
  }
  fBitmap->Lock();
  fMenu->DrawItems(fView, highlighted);
  fBitmap->Unlock();

  // The frame gets its own pixels, so drawing into fBitmap again does not alter a picture already
  // handed over.
  auto frame = std::make_shared<display::DisplayFrame>();
  frame->width = fBitmap->Width();
  frame->height = fBitmap->Height();
  frame->bytesPerRow = frame->width * 4;
  frame->pixels.resize(static_cast<size_t>(frame->bytesPerRow) * frame->height);
  const uint8* bits = static_cast<const uint8*>(fBitmap->Bits());
  // Copied row by row because the bitmap's rows may be longer than the frame's, which are packed:
  // 120 pixels take 480 bytes.
  for (int32 y = 0; y < frame->height; y++)
    std::memcpy(&frame->pixels[static_cast<size_t>(y) * frame->bytesPerRow],
                bits + static_cast<size_t>(y) * fBitmap->BytesPerRow(), frame->bytesPerRow);
  if (fNative != 0)
    display::DisplayServer::Get().Present(fNative, std::move(frame));
}
