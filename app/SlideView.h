#pragma once

// SlideView: the one view of a slideshow window. It owns the show's data
// (the list of picture paths, the current position, the mode, the picture
// or contact sheet on display), paints it, turns input into commands for
// its SlideLooper and tears the show down when the window closes.
//
// Modes: 0 automatic (the looper advances after a delay), 1 manual (clicks
// advance), 2 thumbnail sheet (every picture drawn into one grid).
//
// Two threads use the view's data: the window's (drawing, input, the
// destructor) and the looper's (Tick). Every member both use is touched
// only with the window locked; the window thread talks to the looper only
// by posting messages, except that the destructor locks it to quit it.

#include "imaging/MImage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BView.h"

class BList;
class SlideLooper;
class TTooltip;

class SlideView : public BView {
public:
  // Takes list (BStringItem* paths, at least one) with its items.
  SlideView(BRect frame, BList* list, int32 mode);
  ~SlideView() override;

  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void KeyDown(const char* bytes, int32 numBytes) override;

  // Construction steps of the window that concern the view: the looper,
  // the contact sheet, the first message and the tooltip window.
  void StartShow(float delay);

  // The show's state, for whoever holds the window's lock.
  int32 Index() const { return fIndex; }
  int32 Mode() const { return fMode; }
  int32 CountEntries() const;
  const MImage& Image() const { return fImage; }
  TTooltip* Tooltip() const { return fTooltip; }
  SlideLooper* Looper() const { return fLooper; }

private:
  friend class SlideLooper;

  // The entry whose thumbnail cell contains where, or -1.
  int32 CellAt(BPoint where) const;

  int32 fIndex;
  BList* fList;
  int32 fMode;
  MImage fImage;
  SlideLooper* fLooper;
  TTooltip* fTooltip;
  // Posts to the tooltip go through a messenger: the application may close
  // the tooltip window before this view goes.
  BMessenger fTooltipMessenger;
  // The single-picture window a sheet opened, valid while it exists.
  BMessenger fSingle;
};
