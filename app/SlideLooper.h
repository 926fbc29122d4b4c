#pragma once

// SlideLooper: the thread that times and sequences one slideshow.
//
// Timing is polling. The looper handles a stream of 'tick' messages, each
// padded to a tenth of a second with a sleep during which the looper holds
// no lock, and compares the time since the current picture was shown with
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
// Pictures are decoded on the looper's thread without the window's lock,
// however long that takes: the window goes on drawing and answering keys
// meanwhile. Only the finished picture is swapped into the view (or the
// finished thumbnail copied into the contact sheet), with the window's
// lock taken with a 1000 microsecond time-out, so the window thread is
// never kept waiting for long. A step that cannot have the lock keeps what
// it decoded and is tried again: a timing step in short naps through the
// rest of its period (then at the next 'tick'), a click's step after a
// short wait, so a picture waits for a busy window only as long as it is
// busy, and a click that meets one is neither lost nor turned into a later
// step the other way.
//
// Decoding ahead: once an automatic or manual show has put a picture on
// screen, the looper decodes the next entry, so that the next step forward
// is only a swap. One picture is kept ahead at most: a show holds the
// picture on screen and one more (for a 24-megapixel photograph, 96 MB
// more). A step back keeps the picture it leaves as the one ahead.
//
// The view's destructor (window thread, window locked) lets go of the
// looper through LeaveView. If the looper is between decodes, the view
// quits it: the looper gives up its lock while it sleeps and waits at most
// 1000 microseconds for the window, so that wait ends. If it is decoding,
// the view does not wait: the looper frees the picture when the decode
// ends and quits itself. Either way the looper never touches the view
// again.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "imaging/MImage.h"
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
  // and shows the picture there. False, with the view unchanged, when the
  // window could not be locked within 1000 microseconds. Only on the
  // looper's thread.
  bool Tick(long step);

  // For the view's destructor, with the window locked: from now on the
  // looper leaves the view alone. True when a decode is under way: the
  // looper then quits itself once it ends, and the caller must not touch
  // it any more. False: the caller quits it.
  bool LeaveView();

  // Whether a picture is being decoded (or drawn as a thumbnail) right
  // now, without the window's lock. Any thread, while the view lives.
  bool IsPreparing() const;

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

  // For a program that opens a show of path before it can make the show's
  // window (a fresh process whose display is still opening): the picture's
  // decode begins now, on a thread of its own, and the first looper that
  // needs path takes the result, waiting for the decode to end if it must,
  // instead of decoding the file again. One such decode is kept; a later
  // call replaces one that no show took. Any thread.
  static void DecodeAhead(const char* path);
  // Whether a decode begun ahead for path has ended and waits for a show.
  static bool DecodedAhead(const char* path);

  // For the window's constructor, before the window is shown: when the
  // show's first picture was decoded ahead and had ended by the time this
  // looper was made, waits (at most timeout) for the first step to put it
  // into the view, so that the window opens on the picture rather than on
  // a black frame that the picture replaces a moment later. Returns at
  // once otherwise: a picture still decoding never holds the window back.
  void WaitForFirstPicture(bigtime_t timeout);

private:
  // What was decoded for one entry and is not on screen yet: the picture
  // (automatic and manual shows), or the patch of the contact sheet that
  // holds the entry's cell with its thumbnail drawn in.
  struct Prepared {
    int32 index = -1;  // the entry; -1: nothing prepared
    bool loaded = false;
    MImage image;
    int32 left = 0, top = 0;  // the patch's place on the sheet
    // The sheet's pixels the patch replaces: the cell and the thumbnail,
    // which may reach one pixel past the cell.
    BRect cellPixels, picturePixels;

    void Clear();
  };

  enum class WindowLock { kLocked, kBusy, kGone };

  void TimingStep();
  // '0013' or '0014': one step now, or as soon as the window is free.
  void ClickStep(uint32 what);
  bool ShowPicture(int32 index);
  bool ShowThumbnail(int32 index);
  // Decodes entry index into out (for the sheet, draws its patch) without
  // the window's lock. False when the show has gone meanwhile.
  bool Prepare(int32 index, Prepared* out);
  void DrawPatch(const MImage& picture, BRect cell, float sheetWidth, float sheetHeight, Prepared* out);
  WindowLock LockWindow();
  void FirstStepDone();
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

  // The looper thread's own copies of what it needs of the view: the
  // entry on screen (the view's index, which only this thread changes),
  // the mode and the number of entries (fixed for the show).
  int32 fShown;
  int32 fMode;
  int32 fCount;
  // The picture ahead, or a step's picture kept while the window is busy.
  Prepared fReady;
  // Left alone with a decode that has ended: quitting, nothing more to do.
  bool fEnded;

  // The first step's picture is ready (decoded ahead), and whether the
  // first step has been made; for WaitForFirstPicture.
  bool fFirstReady;
  std::mutex fFirstLock;
  std::condition_variable fFirstDone;
  bool fFirstStepMade = false;

  // Guards the three flags below and, while fViewGone is false, the
  // looper's use of the view outside the window's lock (reading an entry's
  // path, the sheet's size, locking the window).
  mutable std::mutex fViewLock;
  bool fViewGone = false;
  bool fPreparing = false;
  bool fAbandoned = false;
};
