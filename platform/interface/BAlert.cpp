/*
 * Builds a small modal window sized to its wrapped text and its row of buttons, and blocks the
 * caller of Go until one of them is chosen. The constructor does all measuring and layout once and
 * hands the finished lines to a Face view, which draws them and holds the buttons. A click, or a
 * key caught in DispatchMessage, invokes a button, whose message carries its index through
 * MessageReceived and Choose to WakeCaller. Go and the alert's thread share a semaphore and a
 * pointer to a result on Go's stack. Deleting that semaphore is the signal to return, so the
 * result has to be written first.
 */
#include "platform/interface/BAlert.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/interface/BButton.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/ControlLook.h"
#include "platform/support/Utf8.h"

namespace {

constexpr uint32 kChose = four_char_code("_zac");  // a button's message: "which"

constexpr float kMargin = 12;
constexpr float kIconSize = 32;
constexpr float kTextWidth = 300;  // the text's width unless the buttons need more
constexpr float kButtonGap = 8;

struct TypeIcon {
  alert_type type;
  rgb_color colour;
  const char* symbol;
};

// Drawn, not loaded: a coloured tile with a bold sign, one per type.
constexpr TypeIcon kIcons[] = {
  {B_INFO_ALERT, {51, 102, 204, 255}, "i"},
  {B_IDEA_ALERT, {46, 160, 67, 255}, "?"},
  {B_WARNING_ALERT, {230, 150, 0, 255}, "!"},
  {B_STOP_ALERT, {204, 30, 30, 255}, "\xc3\x97"},  // U+00D7, the multiplication sign
};

// Null for a type without a row in the table, such as B_EMPTY_ALERT; the layout then reserves no
// icon column and Face draws no tile.
const TypeIcon* IconOf(alert_type type) {
  for (const TypeIcon& icon : kIcons)
    if (icon.type == type)
      return &icon;
  return nullptr;
}

// Breaks text into lines no wider than width: at the text's own line
// breaks, between words, and inside a word that is wider than a line (at a
// character boundary).
std::vector<std::string> Wrap(const std::string& text, float width, const BView* view) {
  // There is at least one line in the result: empty text gives one empty line, and "a\n\nb" gives
  // three, so blank lines keep their height.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string paragraph = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t space = paragraph.find(' ', i);
      std::string word = paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
      i = space == std::string::npos ? paragraph.size() : space + 1;
      // Runs of spaces give empty words, which are dropped, so several spaces between words become
      // one.
      if (word.empty())
        continue;
      std::string candidate = line.empty() ? word : line + " " + word;
      if (view->StringWidth(candidate.c_str()) <= width) {
        line = candidate;
        continue;
      }
      if (!line.empty())
        lines.push_back(line);
      line.clear();
      // A word too long for any line is split where it must be.
      while (view->StringWidth(word.c_str()) > width) {
        int32 length = static_cast<int32>(word.size());
        // The first character is taken without measuring it. Even when it alone is wider than the
        // line, each pass removes something from the word and the loop ends.
        int32 cut = utf8::NextBoundary(word.data(), length, 0);
        for (int32 next = cut; next < length;) {
          next = utf8::NextBoundary(word.data(), length, cut);
          if (view->StringWidth(word.data(), next) > width)
            break;
          cut = next;
        }
        lines.push_back(word.substr(0, static_cast<size_t>(cut)));
        word.erase(0, static_cast<size_t>(cut));
      }
      // What is left of a split word starts the next line, and following words may still join it.
      line = word;
    }
    lines.push_back(line);
    if (nl == std::string::npos)
      break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

// Covers the whole window, so positions computed for the window hold unchanged for the text and
// for the buttons added as its children.
class BAlert::Face : public BView {
public:
  Face(BRect frame, alert_type type, std::vector<std::string> lines, float textLeft)
    : BView(frame, "_alert_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fType(type), fLines(std::move(lines)),
      fTextLeft(textLeft) {
    SetViewColor(look::Panel());
  }

  void Draw(BRect) override {
    if (const TypeIcon* icon = IconOf(fType)) {
      // BRect edges are inclusive, hence the -1: the tile runs from 12 to 43, which is 32 pixels.
      BRect tile(kMargin, kMargin, kMargin + kIconSize - 1, kMargin + kIconSize - 1);
      SetHighColor(icon->colour);
      FillRect(tile);
      // Corners cut by a pixel soften the tile.
      SetHighColor(ViewColor());
      for (BPoint p : {tile.LeftTop(), tile.RightTop(), tile.LeftBottom(), tile.RightBottom()})
        FillRect(BRect(p, p));
      // The view's font is put back after the sign, because the text below must be drawn in the
      // font its lines were wrapped for.
      BFont saved;
      GetFont(&saved);
      BFont sign(be_bold_font);
      sign.SetSize(24);
      SetFont(&sign);
      SetHighColor(255, 255, 255);
      float x = std::floor(tile.left + (kIconSize - StringWidth(icon->symbol)) / 2);
      DrawString(icon->symbol, BPoint(x, look::CenteredBaseline(this, tile)));
      SetFont(&saved);
    }
    SetHighColor(look::Text());
    float row = look::TextRowHeight(this);
    font_height fh;
    GetFontHeight(&fh);
    // DrawString places the baseline, so the first line is moved down by the ascent to keep its
    // top at the margin.
    float y = kMargin + std::ceil(fh.ascent);
    for (const std::string& line : fLines) {
      DrawString(line.c_str(), BPoint(fTextLeft, y));
      y += row;
    }
  }

private:
  alert_type fType;
  std::vector<std::string> fLines;
  float fTextLeft;
};

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2, const char* button3,
               button_width width, alert_type type)
  : BWindow(BRect(0, 0, 99, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
            B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
    fType(type), fText(text != nullptr ? text : "") {
  // Measuring needs a view with the plain font.
  BView measure(BRect(0, 0, 0, 0), "", B_FOLLOW_NONE, 0);
  std::vector<const char*> labels;
  for (const char* l : {button1, button2, button3}) {
    // The first null label ends the list; a third label after a null second one gets no button.
    if (l == nullptr)
      break;
    labels.push_back(l);
  }
  if (labels.empty())
    labels.push_back("OK");

  // Button widths, by the rule asked for.
  std::vector<float> widths;
  float widest = 0;
  for (const char* l : labels) {
    float need = std::ceil(measure.StringWidth(l)) + 2 * look::kButtonPadX;
    widths.push_back(need);
    widest = std::max(widest, need);
  }
  for (float& w : widths) {
    // B_WIDTH_FROM_LABEL matches neither case and keeps the width its own label needs.
    if (width == B_WIDTH_AS_USUAL)
      w = std::max(w, look::kButtonMinWidth);
    else if (width == B_WIDTH_FROM_WIDEST)
      w = widest;
  }
  float row = 0;
  for (float w : widths)
    row += w;
  // One gap fewer than buttons; the list is never empty here because of the "OK" fallback, so the
  // subtraction cannot wrap.
  row += kButtonGap * static_cast<float>(widths.size() - 1);

  bool hasIcon = IconOf(type) != nullptr;
  float textLeft = hasIcon ? kMargin + kIconSize + kMargin : kMargin;
  // With an icon the text starts at 56, so the usual width is 56 + 300 + 12 = 368. Three buttons
  // of 130 make a row of 406 and need 430, and the text is then wrapped at 362 instead of 300.
  float windowWidth = std::max(textLeft + kTextWidth + kMargin, row + 2 * kMargin);
  std::vector<std::string> lines = Wrap(text != nullptr ? text : "", windowWidth - textLeft - kMargin, &measure);
  float textHeight = look::TextRowHeight(&measure) * static_cast<float>(lines.size());
  float buttonHeight = look::TextRowHeight(&measure) + 2 * look::kButtonPadY;
  float buttonsTop = kMargin + std::max(textHeight, hasIcon ? kIconSize : 0.0f) + kMargin;
  float windowHeight = buttonsTop + buttonHeight + kMargin;

  // ResizeTo takes the distance between inclusive edges, one less than the number of pixels.
  ResizeTo(windowWidth - 1, windowHeight - 1);
  BRect screen = BScreen(this).Frame();
  // Centred across, a third of the way down: where the eye looks first.
  MoveTo(std::floor(screen.left + (screen.Width() + 1 - windowWidth) / 2),
         std::floor(screen.top + (screen.Height() + 1 - windowHeight) / 3));

  Face* face = new Face(Bounds(), type, std::move(lines), textLeft);
  // The row is right-aligned: its last button ends at the right margin.
  float x = windowWidth - kMargin - row;
  for (size_t i = 0; i < labels.size(); i++) {
    BMessage* m = new BMessage(kChose);
    m->AddInt32("which", static_cast<int32>(i));
    BButton* b = new BButton(BRect(x, buttonsTop, x + widths[i] - 1, buttonsTop + buttonHeight - 1), "", labels[i], m,
                             B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    face->AddChild(b);
    fButtons.push_back(b);
    // Kept parallel to fButtons, as DispatchMessage uses one index for both; 0 means no shortcut.
    fShortcuts.push_back(0);
    x += widths[i] + kButtonGap;
  }
  AddChild(face);
  fButtons.back()->MakeDefault(true);
}

BAlert::~BAlert() {
  // Releases a Go still waiting if the alert is destroyed without a choice; after Choose or Quit
  // this does nothing.
  WakeCaller(-1);
}

int32 BAlert::Go() {
  int32 result = -1;
  sem_id sem = create_sem(0, "AlertSem");
  if (sem < 0)
    return -1;
  fSem = sem;
  fResult = &result;
  // The caller, if it is a window, must keep drawing: it holds its own lock
  // all along, so nobody else can draw for it.
  BWindow* caller = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
  Show();
  if (caller != nullptr) {
    for (;;) {
      caller->UpdateIfNeeded();
      // Nobody releases the semaphore, so a timeout only means another round of drawing. The wait
      // ends when the alert deletes it and the call reports B_BAD_SEM_ID.
      if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50000) == B_BAD_SEM_ID)
        break;
    }
  } else {
    // Any other outcome, such as an interrupted wait, goes back to waiting, since result may not
    // be set yet.
    while (acquire_sem(sem) != B_BAD_SEM_ID) {
    }
  }
  return result;
}

void BAlert::SetShortcut(int32 index, char key) {
  if (index >= 0 && index < static_cast<int32>(fShortcuts.size()))
    fShortcuts[static_cast<size_t>(index)] = key;
}

char BAlert::Shortcut(int32 index) const {
  if (index >= 0 && index < static_cast<int32>(fShortcuts.size()))
    return fShortcuts[static_cast<size_t>(index)];
  return 0;
}

BButton* BAlert::ButtonAt(int32 index) const {
  if (index >= 0 && index < static_cast<int32>(fButtons.size()))
    return fButtons[static_cast<size_t>(index)];
  return nullptr;
}

// Looks at keys before the window's normal dispatch, so a shortcut works whichever view has the
// focus. Keys that match nothing go on as usual.
void BAlert::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message->what == B_KEY_DOWN) {
    const char* bytes = nullptr;
    uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
    // Only single-byte characters without Command, Control or Option count. Shift is allowed, so a
    // shortcut of 'y' also answers to 'Y'.
    if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr && bytes[0] != '\0' &&
        bytes[1] == '\0' && !(modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY))) {
      char key = bytes[0];
      for (size_t i = 0; i < fShortcuts.size(); i++) {
        char s = fShortcuts[i];
        if (s != 0 && (s == key || (s != B_ESCAPE && std::tolower(s) == std::tolower(key)))) {
          fButtons[i]->Invoke();
          return;
        }
      }
      // Reached only when no shortcut matched, so a shortcut set to B_ESCAPE takes precedence.
      if (key == B_ESCAPE && fButtons.size() == 1) {
        fButtons[0]->Invoke();
        return;
      }
    }
  }
  BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message) {
  if (message->what == kChose) {
    Choose(message->GetInt32("which", -1));
    return;
  }
  BWindow::MessageReceived(message);
}

void BAlert::Choose(int32 index) {
  // Quitting on our own thread, the alert handles no message after this
  // one, so a second click cannot choose again.
  WakeCaller(index);
  Quit();
}

void BAlert::WakeCaller(int32 result) {
  // Only the first call has an effect. Choose passes the index before Quit passes -1, so the
  // choice stands.
  if (fSem < 0)
    return;
  *fResult = result;
  // The members are cleared before the semaphore goes: once it is deleted, Go may return and the
  // result's stack slot is gone.
  sem_id sem = fSem;
  fSem = -1;
  fResult = nullptr;
  delete_sem(sem);
}

void BAlert::Quit() {
  // Must come before the base class's Quit, which ends the alert while Go could still be waiting.
  WakeCaller(-1);
  BWindow::Quit();
}
