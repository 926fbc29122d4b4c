#include "app/SlideLooper.h"

#include <cmath>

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

}  // namespace

SlideLooper::SlideLooper(SlideView* view, float delay)
  : BLooper(nullptr, B_NORMAL_PRIORITY, 100),
    fView(view),
    fDelay(delay),
    fFirstTick(true),
    fRate(10),
    fLastShown(kNeverShown),
    // A manual show loads pictures before any 'tick' has come, so the time
    // base starts with the looper rather than being left undefined.
    fStartTime(system_time()) {
  Run();
}

SlideLooper::~SlideLooper() = default;

void SlideLooper::MessageReceived(BMessage* message) {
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
  }

  // Every 'tick' takes at least one period; the sleep gives up the lock so
  // that the window can quit the looper meanwhile.
  const bigtime_t period = 1000000 / fRate;
  const bigtime_t rest = period - (system_time() - t0);
  if (rest > 0) {
    Unlock();
    snooze(rest);
    Lock();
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
  if (Tick(what == kSlideNext ? 1 : -1))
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
  if (fView->LockLooperWithTimeout(1000) != B_OK)
    return false;
  const int32 count = fView->fList->CountItems();
  if (count > 0) {
    fView->fIndex += static_cast<int32>(step);
    if (fView->fIndex >= count)
      fView->fIndex = 0;
    if (fView->fIndex < 0)
      fView->fIndex = count - 1;
    if (fView->fMode == 0 || fView->fMode == 1) {
      auto* item = static_cast<BStringItem*>(fView->fList->ItemAt(fView->fIndex));
      if (fView->fImage.Initialize(item->Text(), 4))
        fLastShown = Elapsed();
      else
        fLastShown = kNeverShown;
      fView->Invalidate();
    } else if (fView->fMode == 2) {
      DrawThumbnail(fView->fIndex);
      fView->Invalidate();
    }
  }
  fView->UnlockLooper();
  return true;
}

void SlideLooper::DrawThumbnail(int32 index) {
  MImage& sheet = fView->fImage;
  BView* canvas = sheet.GetView();
  if (canvas == nullptr)
    return;  // no contact sheet: nothing to draw into
  const int32 count = fView->fList->CountItems();
  const BRect cell = Cell(index, count, sheet.GetWidth(), sheet.GetHeight());
  auto* item = static_cast<BStringItem*>(fView->fList->ItemAt(index));

  MImage picture;
  if (!picture.Initialize(item->Text(), 4)) {
    fLastShown = kNeverShown;  // the cell keeps what it had
    return;
  }
  bool scaled = false;
  const BRect dest = Place(picture.GetWidth(), picture.GetHeight(), cell, &scaled);
  sheet.Lock();
  // Blended over black, as a picture on screen is. The black is laid anew
  // each time: a sheet goes round its cells more than once, and a picture
  // with alpha blended over its own earlier drawing would grow opaque.
  canvas->SetHighColor(0, 0, 0, 255);
  canvas->FillRect(cell);
  canvas->FillRect(dest);
  canvas->SetDrawingMode(B_OP_ALPHA);
  if (scaled)
    canvas->DrawBitmap(picture.GetBitmap(), dest);
  else
    canvas->DrawBitmap(picture.GetBitmap(), dest.LeftTop());
  canvas->SetDrawingMode(B_OP_COPY);
  sheet.Unlock();
  fLastShown = Elapsed();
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
