#include "app/SlideLooper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/SlideView.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BStringItem.h"
#include "platform/kernel/OS.h"
#include "platform/support/BList.h"

namespace {

// fLastShown before the first picture and after a failed load: so far in
// the past that the next 'tick' advances at once.
constexpr float kNeverShown = -1000000.0f;

// How long a click's step waits before it tries a busy window again.
constexpr bigtime_t kBusyRetry = 10000;
// A timing step's naps between its tries of a busy window.
constexpr bigtime_t kBusyNap = 2000;

// The pixels a drawing into r covers: its edges rounded to the nearest
// pixel, as the rasteriser rounds them; invalid when r covers none.
BRect PixelsOf(BRect r) {
  return BRect(std::floor(r.left + 0.5f), std::floor(r.top + 0.5f), std::floor(r.right + 0.5f),
               std::floor(r.bottom + 0.5f));
}

// Invalid when they do not meet.
BRect Intersection(BRect a, BRect b) {
  return BRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom));
}

// Copies the pixels of area (sheet coordinates, valid, inside both) from
// the patch whose left-top lies at (left, top) on the sheet.
void CopyArea(const MImage& patch, int32 left, int32 top, MImage& sheet, BRect area) {
  if (!area.IsValid())
    return;
  const int32 x0 = static_cast<int32>(area.left), y0 = static_cast<int32>(area.top);
  const int32 x1 = static_cast<int32>(area.right), y1 = static_cast<int32>(area.bottom);
  const uint8* from = static_cast<const uint8*>(patch.GetBits());
  uint8* to = static_cast<uint8*>(sheet.GetBits());
  const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * 4;
  for (int32 y = y0; y <= y1; y++)
    std::memcpy(to + static_cast<size_t>(y) * sheet.GetRowBytes() + static_cast<size_t>(x0) * 4,
                from + static_cast<size_t>(y - top) * patch.GetRowBytes() + static_cast<size_t>(x0 - left) * 4,
                bytes);
}

// A picture decoded before any show asked for it (SlideLooper::DecodeAhead).
struct Ahead {
  std::string path;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool loaded = false;
  BBitmap* bitmap = nullptr;  // owned until taken

  ~Ahead() { delete bitmap; }
};

std::mutex gAheadLock;
std::shared_ptr<Ahead> gAhead;

// The decode begun ahead for path, taken from the waiting place; null when
// there is none.
std::shared_ptr<Ahead> TakeAhead(const std::string& path) {
  std::lock_guard<std::mutex> guard(gAheadLock);
  if (gAhead == nullptr || gAhead->path != path)
    return nullptr;
  return std::exchange(gAhead, nullptr);
}

bool AheadFinished(const std::string& path) {
  std::shared_ptr<Ahead> ahead;
  {
    std::lock_guard<std::mutex> guard(gAheadLock);
    if (gAhead == nullptr || gAhead->path != path)
      return false;
    ahead = gAhead;
  }
  std::lock_guard<std::mutex> guard(ahead->lock);
  return ahead->finished;
}

// Decodes path into image (32-bit pixels), or takes the decode begun ahead
// for it.
bool Decode(const std::string& path, MImage* image) {
  std::shared_ptr<Ahead> ahead = TakeAhead(path);
  if (ahead == nullptr)
    return image->Initialize(path.c_str(), 4);
  std::unique_lock<std::mutex> guard(ahead->lock);
  ahead->done.wait(guard, [&] { return ahead->finished; });
  if (!ahead->loaded)
    return false;
  return image->Initialize(std::exchange(ahead->bitmap, nullptr));
}

}  // namespace

void SlideLooper::DecodeAhead(const char* path) {
  if (path == nullptr)
    return;
  auto ahead = std::make_shared<Ahead>();
  ahead->path = path;
  {
    std::lock_guard<std::mutex> guard(gAheadLock);
    gAhead = ahead;
  }
  // The thread holds its own reference: a decode nobody takes frees its
  // picture when it ends.
  std::thread([ahead] {
    MImage image;
    const bool loaded = image.Initialize(ahead->path.c_str(), 4);
    BBitmap* bitmap = image.DetatchBitmap();
    std::lock_guard<std::mutex> guard(ahead->lock);
    ahead->loaded = loaded;
    ahead->bitmap = bitmap;
    ahead->finished = true;
    ahead->done.notify_all();
  }).detach();
}

bool SlideLooper::DecodedAhead(const char* path) {
  return path != nullptr && AheadFinished(path);
}

void SlideLooper::Prepared::Clear() {
  index = -1;
  loaded = false;
  image.Free();
}

SlideLooper::SlideLooper(SlideView* view, float delay)
  : BLooper(nullptr, B_NORMAL_PRIORITY, 100),
    fView(view),
    fDelay(delay),
    fFirstTick(true),
    fRate(10),
    fLastShown(kNeverShown),
    // A manual show loads pictures before any 'tick' has come, so the time
    // base starts with the looper rather than being left undefined.
    fStartTime(system_time()),
    fShown(view->fIndex),
    fMode(view->fMode),
    fCount(view->fList->CountItems()),
    fEnded(false),
    fFirstReady((fMode == 0 || fMode == 1) && fCount > 0 &&
                AheadFinished(static_cast<BStringItem*>(view->fList->ItemAt(0))->Text())) {
  Run();
}

SlideLooper::~SlideLooper() = default;

void SlideLooper::WaitForFirstPicture(bigtime_t timeout) {
  if (!fFirstReady)
    return;
  std::unique_lock<std::mutex> guard(fFirstLock);
  fFirstDone.wait_for(guard, std::chrono::microseconds(timeout), [this] { return fFirstStepMade; });
}

void SlideLooper::FirstStepDone() {
  if (!fFirstReady)
    return;
  std::lock_guard<std::mutex> guard(fFirstLock);
  if (!fFirstStepMade) {
    fFirstStepMade = true;
    fFirstDone.notify_all();
  }
}

void SlideLooper::MessageReceived(BMessage* message) {
  if (fEnded)
    return;
  switch (message->what) {
    case kSlideTick:
      TimingStep();
      break;
    case kSlideNext:
    case kSlidePrevious:
      ClickStep(message->what);
      break;
    default:
      BLooper::MessageReceived(message);
      break;
  }
}

void SlideLooper::PostTick() {
  if (fTickInCirculation.exchange(true))
    return;
  if (PostMessage(kSlideTick) != B_OK)
    fTickInCirculation = false;  // not queued after all (a full queue, or quitting)
}

bool SlideLooper::LeaveView() {
  std::lock_guard<std::mutex> guard(fViewLock);
  fViewGone = true;
  fAbandoned = fPreparing;
  return fAbandoned;
}

bool SlideLooper::IsPreparing() const {
  std::lock_guard<std::mutex> guard(fViewLock);
  return fPreparing;
}

float SlideLooper::Elapsed() const {
  return static_cast<float>(static_cast<double>(system_time() - fStartTime) / 1000000.0);
}

void SlideLooper::TimingStep() {
  if (fFirstTick) {
    fFirstTick = false;
    // The first 'tick' starts the clock, unless a picture has already been
    // timed against it (a manual show): moving the base then would make
    // that picture look younger than it is.
    if (fLastShown == kNeverShown)
      fStartTime = system_time();
  }
  const bigtime_t t0 = system_time();
  const long double elapsed = static_cast<long double>(t0 - fStartTime) / 1000000.0L;
  const bool due = elapsed - fLastShown > fDelay;
  bool busy = false;
  if (due) {
    // This 'tick' ends here: the redraw after the advance brings the next.
    fTickInCirculation = false;
    busy = !Tick(1);
    if (fEnded)
      return;
  }

  // Every 'tick' takes at least one period; the sleep gives up the lock so
  // that the window can quit the looper meanwhile. A step whose picture is
  // ready but met a busy window (drawing its first frame, say) spends that
  // sleep in short naps, trying again after each: the picture goes on
  // screen once the window is free, not a period later.
  const bigtime_t period = 1000000 / fRate;
  for (bigtime_t rest; (rest = period - (system_time() - t0)) > 0;) {
    Unlock();
    snooze(busy ? std::min(rest, kBusyNap) : rest);
    Lock();
    if (!busy || IsQuitting())
      break;
    busy = !Tick(1);
    if (fEnded)
      return;
  }

  // The successor is queued only now, so that a click made during the
  // sleep comes before it and waits for the rest of one period at most.
  if (!due) {
    // Still the one in circulation: the successor takes its place.
    if (PostMessage(kSlideTick) != B_OK)
      fTickInCirculation = false;
  } else if (busy) {
    PostTick();  // the window was busy: try again, unless a redraw did
  }
}

void SlideLooper::ClickStep(uint32 what) {
  if (Tick(what == kSlideNext ? 1 : -1) || fEnded)
    return;
  // The window is busy (drawing a large picture, say). The click is not
  // dropped: it queues again and waits a moment before it is tried, with
  // this looper unlocked so that the window can still quit it.
  PostMessage(what);
  Unlock();
  snooze(kBusyRetry);
  Lock();
}

bool SlideLooper::Tick(long step) {
  if (fEnded || fCount <= 0)
    return true;
  int32 index = fShown + static_cast<int32>(step);
  if (index >= fCount)
    index = 0;
  if (index < 0)
    index = fCount - 1;
  if (fMode == 0 || fMode == 1) {
    const bool made = ShowPicture(index);
    FirstStepDone();  // or the window would wait its whole time-out
    return made;
  }
  if (fMode == 2)
    return ShowThumbnail(index);
  switch (LockWindow()) {
    case WindowLock::kBusy:
      return false;
    case WindowLock::kGone:
      return true;
    case WindowLock::kLocked:
      break;
  }
  fView->fIndex = fShown = index;
  fView->UnlockLooper();
  return true;
}

SlideLooper::WindowLock SlideLooper::LockWindow() {
  // The view's destructor marks the view gone under fViewLock, with the
  // window locked; holding fViewLock here keeps the view alive until the
  // window's lock is won, and the 1000 us time-out bounds the destructor's
  // wait for fViewLock.
  std::lock_guard<std::mutex> guard(fViewLock);
  if (fViewGone)
    return WindowLock::kGone;
  return fView->LockLooperWithTimeout(1000) == B_OK ? WindowLock::kLocked : WindowLock::kBusy;
}

bool SlideLooper::Prepare(int32 index, Prepared* out) {
  out->Clear();
  std::string path;
  float sheetWidth = 0, sheetHeight = 0;
  {
    std::lock_guard<std::mutex> guard(fViewLock);
    if (fViewGone)
      return false;
    // The list and the sheet's size never change during a show, and only
    // the destructor, which waits for fViewLock, takes them away.
    path = static_cast<BStringItem*>(fView->fList->ItemAt(index))->Text();
    if (fMode == 2) {
      sheetWidth = static_cast<float>(fView->fImage.GetWidth());
      sheetHeight = static_cast<float>(fView->fImage.GetHeight());
    }
    fPreparing = true;
  }

  if (fMode == 2) {
    // Only the thumbnail is kept, drawn into its patch of the sheet.
    MImage picture;
    out->loaded = Decode(path, &picture);
    if (out->loaded)
      DrawPatch(picture, Cell(index, fCount, sheetWidth, sheetHeight), sheetWidth, sheetHeight, out);
  } else {
    out->loaded = Decode(path, &out->image);
  }

  bool abandoned;
  {
    std::lock_guard<std::mutex> guard(fViewLock);
    fPreparing = false;
    abandoned = fAbandoned;
    if (!fViewGone) {
      out->index = index;
      return true;
    }
  }
  out->Clear();
  if (abandoned) {
    // The show closed while this decode ran and did not wait for it.
    fEnded = true;
    Quit();
  }
  return false;
}

void SlideLooper::DrawPatch(const MImage& picture, BRect cell, float sheetWidth, float sheetHeight,
                            Prepared* out) {
  bool scaled = false;
  const BRect dest = Place(picture.GetWidth(), picture.GetHeight(), cell, &scaled);
  // The patch covers the cell and the picture with a pixel to spare on
  // every side. The drawing the sheet would get is moved onto it by whole
  // pixels, which gives the very same pixels.
  const float left = std::floor(std::min(cell.left, dest.left)) - 1;
  const float top = std::floor(std::min(cell.top, dest.top)) - 1;
  const float right = std::floor(std::max(cell.right, dest.right)) + 2;
  const float bottom = std::floor(std::max(cell.bottom, dest.bottom)) + 2;
  if (!(right > left && bottom > top) ||
      !out->image.InitializeWithView(static_cast<long>(right - left) + 1, static_cast<long>(bottom - top) + 1, 4))
    return;  // nothing of the sheet to draw
  out->left = static_cast<int32>(left);
  out->top = static_cast<int32>(top);
  const BRect cellOnPatch = cell.OffsetByCopy(-left, -top), destOnPatch = dest.OffsetByCopy(-left, -top);

  // The cell turns black and the picture is blended over it, as a picture
  // on screen is blended over the show's black.
  BView* canvas = out->image.GetView();
  out->image.Lock();
  canvas->SetHighColor(0, 0, 0, 255);
  canvas->FillRect(cellOnPatch);
  canvas->FillRect(destOnPatch);
  canvas->SetDrawingMode(B_OP_ALPHA);
  if (scaled)
    canvas->DrawBitmap(picture.GetBitmap(), destOnPatch);
  else
    canvas->DrawBitmap(picture.GetBitmap(), destOnPatch.LeftTop());
  canvas->SetDrawingMode(B_OP_COPY);
  out->image.Unlock();

  // What goes onto the sheet: exactly the pixels the two fills covered,
  // on the sheet.
  const BRect patch(0, 0, right - left, bottom - top);
  const BRect sheet(0, 0, sheetWidth - 1, sheetHeight - 1);
  out->cellPixels = Intersection(Intersection(PixelsOf(cellOnPatch), patch).OffsetByCopy(left, top), sheet);
  out->picturePixels = Intersection(Intersection(PixelsOf(destOnPatch), patch).OffsetByCopy(left, top), sheet);
}

bool SlideLooper::ShowPicture(int32 index) {
  if (fReady.index != index && !Prepare(index, &fReady))
    return true;  // the show has gone
  switch (LockWindow()) {
    case WindowLock::kBusy:
      return false;  // fReady waits for the retry
    case WindowLock::kGone:
      return true;
    case WindowLock::kLocked:
      break;
  }
  // Only the swap happens with the window locked; the picture it replaces
  // is freed after.
  const int32 previousIndex = fShown;
  BBitmap* previous = fView->fImage.DetatchBitmap();
  const bool shown = fReady.loaded && fView->fImage.Initialize(fReady.image.DetatchBitmap());
  fLastShown = shown ? Elapsed() : kNeverShown;
  fView->fIndex = fShown = index;
  fView->Invalidate();
  fView->UnlockLooper();
  fReady.Clear();
  FirstStepDone();  // before the next picture's decode below

  // Ahead: the next entry, unless a show of one picture, which reloads it
  // at every step. Stepping back, the picture just left is the next one.
  if (fCount < 2) {
    delete previous;
    return true;
  }
  const int32 next = (index + 1) % fCount;
  if (previous != nullptr && previousIndex == next) {
    fReady.index = next;
    fReady.loaded = fReady.image.Initialize(previous);
  } else {
    delete previous;
    Prepare(next, &fReady);
  }
  return true;
}

bool SlideLooper::ShowThumbnail(int32 index) {
  // The sheet fills in order, one cell per step, so nothing is decoded
  // ahead; a prepared cell is only kept while the window is busy.
  if (fReady.index != index && !Prepare(index, &fReady))
    return true;
  switch (LockWindow()) {
    case WindowLock::kBusy:
      return false;
    case WindowLock::kGone:
      return true;
    case WindowLock::kLocked:
      break;
  }
  MImage& sheet = fView->fImage;
  // Only this cell's part of the view is redrawn (the sheet lies on the
  // view pixel for pixel); it is redrawn even when the picture did not
  // load, since that redraw keeps the sheet filling.
  BRect changed;
  if (sheet.IsValid())
    changed = PixelsOf(Cell(index, fCount, float(sheet.GetWidth()), float(sheet.GetHeight())));
  if (fReady.image.IsValid() && sheet.IsValid()) {
    sheet.Lock();
    CopyArea(fReady.image, fReady.left, fReady.top, sheet, fReady.cellPixels);
    CopyArea(fReady.image, fReady.left, fReady.top, sheet, fReady.picturePixels);
    sheet.Unlock();
    for (const BRect& area : {fReady.cellPixels, fReady.picturePixels})
      if (area.IsValid())
        changed = changed.IsValid() ? (changed | area) : area;
  }
  // A picture that did not load leaves its cell as it was.
  fLastShown = fReady.loaded ? Elapsed() : kNeverShown;
  fView->fIndex = fShown = index;
  if (changed.IsValid())
    fView->Invalidate(changed);
  else
    fView->Invalidate();
  fView->UnlockLooper();
  fReady.Clear();
  return true;
}

void SlideLooper::Grid(int32 count, int32* columns, int32* rows) {
  int32 c = static_cast<int32>(std::sqrt(static_cast<double>(count)) + 0.5);
  int32 r = c;
  while (c * r < count)
    r++;
  *columns = c;
  *rows = r;
}

BRect SlideLooper::Cell(int32 index, int32 count, float sheetWidth, float sheetHeight) {
  int32 columns, rows;
  Grid(count, &columns, &rows);
  if (columns < 1 || index < 0)
    return BRect();  // invalid: contains nothing
  const float w = sheetWidth / static_cast<float>(columns);
  const float h = sheetHeight / static_cast<float>(rows);
  BRect cell;
  cell.left = w * static_cast<float>(index % columns);
  cell.top = h * static_cast<float>(index / columns);
  cell.right = cell.left + w;
  cell.bottom = cell.top + h;
  cell.InsetBy(4, 4);
  return cell;
}

BRect SlideLooper::Place(long width, long height, BRect area, bool* scaled) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float dw = area.right - area.left, dh = area.bottom - area.top;
  if (dw + 1 >= w && dh + 1 >= h) {
    *scaled = false;
    const float x = area.left + dw / 2 - w / 2, y = area.top + dh / 2 - h / 2;
    return BRect(x, y, x + w - 1, y + h - 1);
  }
  *scaled = true;
  const float aspect = w / h;
  float newWidth, newHeight;
  if (dw / dh < aspect) {
    newWidth = dw + 1;
    newHeight = newWidth / aspect;
  } else {
    newHeight = dh + 1;
    newWidth = aspect * newHeight;
  }
  const float x1 = area.left + dw / 2 - newWidth / 2, y1 = area.top + dh / 2 - newHeight / 2;
  return BRect(x1, y1, x1 + newWidth, y1 + newHeight);
}
