#pragma once

// SlideLooper: the thread that times and sequences one slideshow.
//
// Timing is polling. The looper handles a stream of 'tick' messages, each
// padded to a tenth of a second with a sleep during which the looper holds
// no lock, and compares the time since the current picture was loaded with
// the delay. A 'tick' that finds the delay passed advances (Tick(1)) and
// posts nothing: the view's next redraw posts the next 'tick'. One that
// does not posts its own successor, at the end of its sleep. '0013' and
// '0014' step forward and back as soon as the looper is free.
//
// One 'tick' at most is in circulation: PostTick drops a 'tick' while
// another is queued, or is being handled by a step that will post its
// successor. Redraws that follow no timed advance (clicks, exposures)
// would otherwise each add a 'tick' for good, and every click would wait
// behind all of them.
//
// The looper changes its view's index and image (and draws into the
// contact sheet) only inside Tick, and only while it holds the view's
// window lock, which it takes with a 1000 microsecond time-out: the window
// thread is never kept waiting for long. A timing step that cannot have
// the lock is retried at the next 'tick'; a click's step is queued again
// after a short wait, so a click that meets a busy window is neither lost
// nor turned into a later step the other way. The window thread takes the
// looper's lock only in the view's destructor, to quit it; it gets it while
// the looper sleeps or between messages.

#include <atomic>

#include "platform/app/BLooper.h"
#include "platform/interface/BRect.h"

class SlideView;

inline constexpr uint32 kSlideTick = 'tick';
inline constexpr uint32 kSlideNext = '0013';
inline constexpr uint32 kSlidePrevious = '0014';

class SlideLooper : public BLooper {
public:
  // Starts the looper's thread; the window then posts the first message.
  SlideLooper(SlideView* view, float delay);
  ~SlideLooper() override;

  void MessageReceived(BMessage* message) override;

  // Queues a 'tick' unless one is in circulation already. Any thread.
  void PostTick();

  // Moves the view step entries on (back when negative), with wrap-around,
  // and shows the picture there. False, with nothing done, when the window
  // could not be locked within 1000 microseconds. Only on the looper's
  // thread.
  bool Tick(long step);

  // The thumbnail grid for count entries: columns the integer nearest to
  // the square root, rows as many as needed.
  static void Grid(int32 count, int32* columns, int32* rows);
  // The inset cell of entry index on a sheet of the given size.
  static BRect Cell(int32 index, int32 count, float sheetWidth, float sheetHeight);
  // Where a picture of width x height pixels goes in area: centred, never
  // enlarged, shrunk to fit with its aspect ratio kept. *scaled tells
  // whether it must be drawn into the rectangle (scaled) or at its
  // left-top corner (unscaled).
  static BRect Place(long width, long height, BRect area, bool* scaled);
  // The seconds each picture stays, as the show was started with.
  float Delay() const { return fDelay; }

private:
  void TimingStep();
  // '0013' or '0014': one step now, or as soon as the window is free.
  void ClickStep(uint32 what);
  void DrawThumbnail(int32 index);
  float Elapsed() const;

  SlideView* fView;
  float fDelay;
  bool fFirstTick;
  int32 fRate;
  float fLastShown;
  bigtime_t fStartTime;
  // A 'tick' is queued, or being handled by a step that does not advance
  // (its successor follows). Cleared when a step advances, whose redraw
  // then brings the next.
  std::atomic<bool> fTickInCirculation{false};
};
