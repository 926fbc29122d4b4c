/*
 * Edits, selects, scrolls and draws one line of UTF-8 text, held as a byte string beside two
 * parallel tables: the character boundaries and the x of each. Key, mouse and clipboard calls work
 * out byte offsets, then pass them to ReplaceSelection, Delete, Select or MoveCaret, which set
 * fAnchor and fCaret and end in Changed, where the scroll follows the caret and a redraw is asked
 * for. InsertText and DeleteText alone alter the bytes, and both rebuild the tables before
 * returning. Since a new font sends no notice, Draw and the key and mouse handlers call FollowFont
 * before they use a position.
 */
#include "platform/interface/BTextView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"
#include "platform/support/Utf8.h"

namespace {

bool IsControlByte(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// What a paste into one line keeps: line breaks and tabs become spaces
// (a CR LF pair one space), other control characters go.
std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Just the CR is skipped; the LF after it gives the space, so "a\r\nb" becomes "a b", while
    // "a\n\nb" gets two spaces.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    if (c == '\n' || c == '\r' || c == '\t')
      out += ' ';
    else if (!IsControlByte(c))
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

// B_FRAME_EVENTS is forced on because BView calls FrameResized just for views with that flag, and
// the text rectangle is refitted there.
BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags)
  : BView(frame, name, resizingMode, flags | B_FRAME_EVENTS), fTextRect(textRect) {
  fWidthSeen = Bounds().Width();
  fHeightSeen = Bounds().Height();
  SetViewColor(look::Field());
  SetLowColor(look::Field());
  SetHighColor(look::Text());
  // Even empty text needs its one entry, boundary 0 at x 0, because PositionOf, OffsetAt and
  // ScrollToCaret read the last element of the tables without a check.
  Relayout();
}

BTextView::~BTextView() = default;

// The text.

void BTextView::SetText(const char* text) {
  SetText(text, text != nullptr ? static_cast<int32>(std::char_traits<char>::length(text)) : 0);
}

// Old text leaves through DeleteText and new text enters through InsertText, so a subclass sees a
// replacement as two steps. A null text or a length of 0 or less just clears.
void BTextView::SetText(const char* text, int32 length) {
  if (!fText.empty())
    DeleteText(0, TextLength());
  if (text != nullptr && length > 0) {
    int32 n = 0;
    // The length is an upper bound: a NUL before it ends the text, and no byte at or past it is
    // read.
    while (n < length && text[n] != '\0')
      n++;
    if (n > 0)
      InsertText(text, n, 0);
  }
  fAnchor = fCaret = 0;
  fScrollX = 0;
  Changed();
}

void BTextView::Insert(const char* text) {
  if (text != nullptr)
    ReplaceSelection(text);
}

void BTextView::Insert(const char* text, int32 length) {
  if (text == nullptr || length <= 0)
    return;
  int32 n = 0;
  while (n < length && text[n] != '\0')
    n++;
  ReplaceSelection(std::string(text, n));
}

void BTextView::Delete() {
  Delete(SelectionStart(), SelectionEnd());
}

// Takes the two ends in either order and clamps them to the text, so callers may pass a caret and
// a neighbour without sorting them. An empty range returns before any hook or redraw.
void BTextView::Delete(int32 start, int32 finish) {
  int32 length = TextLength();
  start = utf8::BoundaryAtOrBefore(fText.data(), length, std::clamp(start, 0, length));
  finish = utf8::BoundaryAtOrBefore(fText.data(), length, std::clamp(finish, 0, length));
  if (finish < start)
    std::swap(start, finish);
  if (start == finish)
    return;
  DeleteText(start, finish);
  // The selection keeps its place relative to the text that stays.
  auto shift = [start, finish](int32 offset) {
    // With bytes 2 to 5 deleted, an offset of 7 becomes 4, one of 4 falls back to 2, and one of 1
    // stays.
    if (offset >= finish)
      return offset - (finish - start);
    return offset > start ? start : offset;
  };
  fAnchor = shift(fAnchor);
  fCaret = shift(fCaret);
  Changed();
}

// The offset must be a character boundary no greater than TextLength(). The tables are rebuilt
// here, not in Changed, because the caller's next step, ScrollToCaret, already looks positions up
// in them.
void BTextView::InsertText(const char* text, int32 length, int32 offset) {
  fText.insert(static_cast<size_t>(offset), text, static_cast<size_t>(length));
  Relayout();
  Invalidate();
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset) {
  fText.erase(static_cast<size_t>(fromOffset), static_cast<size_t>(toOffset - fromOffset));
  Relayout();
  Invalidate();
}

// The start is read before anything is deleted and stays valid afterwards, as the deletion lies to
// its right. Replacing bytes 2 to 5 by "xy" leaves the caret at 4; an empty text merely deletes
// the selection.
void BTextView::ReplaceSelection(const std::string& text) {
  int32 start = SelectionStart(), end = SelectionEnd();
  if (start != end)
    DeleteText(start, end);
  if (!text.empty())
    InsertText(text.data(), static_cast<int32>(text.size()), start);
  fAnchor = fCaret = start + static_cast<int32>(text.size());
  Changed();
}

// The selection.

void BTextView::Select(int32 start, int32 finish) {
  int32 length = TextLength();
  start = utf8::BoundaryAtOrBefore(fText.data(), length, std::clamp(start, 0, length));
  finish = utf8::BoundaryAtOrBefore(fText.data(), length, std::clamp(finish, 0, length));
  if (finish < start)
    std::swap(start, finish);
  // The caret goes to the right end, so a Shift+arrow after Select or SelectAll moves that end
  // while the left one stays put.
  fAnchor = start;
  fCaret = finish;
  Changed();
}

void BTextView::GetSelection(int32* start, int32* finish) const {
  if (start != nullptr)
    *start = SelectionStart();
  if (finish != nullptr)
    *finish = SelectionEnd();
}

void BTextView::SelectAll() {
  Select(0, TextLength());
}

// Stores the offset unchecked: callers must pass a character boundary inside the text, as Next,
// Previous, OffsetAt and the word searches give.
void BTextView::MoveCaret(int32 offset, bool extend) {
  fCaret = offset;
  if (!extend)
    fAnchor = offset;
  Changed();
}

int32 BTextView::Next(int32 offset) const {
  return utf8::NextBoundary(fText.data(), TextLength(), offset);
}

int32 BTextView::Previous(int32 offset) const {
  return utf8::PreviousBoundary(fText.data(), TextLength(), offset);
}

// Tests the character that begins at the offset. To ask about the one on the left, callers pass
// Previous(offset), and they check for the ends of the text first.
bool BTextView::IsWordChar(int32 offset) const {
  unsigned char c = static_cast<unsigned char>(fText[static_cast<size_t>(offset)]);
  // Letters of every script count: any non-ASCII character is taken for one.
  return c >= 0x80 || std::isalnum(c) || c == '_';
}

// Steps over separators first, then over the word itself: in "one two  " the search from 9 passes
// both spaces to 7 and stops at 4.
int32 BTextView::WordStartBefore(int32 offset) const {
  while (offset > 0 && !IsWordChar(Previous(offset)))
    offset = Previous(offset);
  while (offset > 0 && IsWordChar(Previous(offset)))
    offset = Previous(offset);
  return offset;
}

int32 BTextView::WordEndAfter(int32 offset) const {
  int32 length = TextLength();
  while (offset < length && !IsWordChar(offset))
    offset = Next(offset);
  while (offset < length && IsWordChar(offset))
    offset = Next(offset);
  return offset;
}

// Filtering.

void BTextView::DisallowChar(uint32 character) {
  fDisallowed.insert(character);
}

void BTextView::AllowChar(uint32 character) {
  fDisallowed.erase(character);
}

// One set serves code points and first bytes alike. "é" is code point 0xE9 with bytes 0xC3 0xA9,
// so an entry of either 0xE9 or 0xC3 bars it. A one-byte character needs no second test, its code
// being its byte.
bool BTextView::IsBarred(const char* character, int32 length) const {
  if (fDisallowed.empty())
    return false;
  uint32 code = utf8::CharAt(character, length, 0);
  if (fDisallowed.count(code) != 0)
    return true;
  return length > 1 && fDisallowed.count(static_cast<unsigned char>(character[0])) != 0;
}

void BTextView::MakeEditable(bool editable) {
  if (editable == fEditable)
    return;
  fEditable = editable;
  Invalidate();
}

void BTextView::MakeSelectable(bool selectable) {
  if (selectable == fSelectable)
    return;
  fSelectable = selectable;
  if (!selectable) {
    // The selection shrinks to the caret and a drag in progress ends, so nothing selected is left
    // to show or copy. MakeFocus(false) still passes, as its guard stops only the gaining of
    // focus.
    fAnchor = fCaret;
    fTracking = false;
    if (IsFocus())
      MakeFocus(false);
  }
  Invalidate();
}

// The clipboard.

void BTextView::Copy() {
  int32 start = SelectionStart(), end = SelectionEnd();
  if (start == end)
    return;
  display::DisplayServer::Get().SetClipboardText(fText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

void BTextView::Cut() {
  if (!fEditable || SelectionStart() == SelectionEnd())
    return;
  // Copy has to run first, since Delete removes the selected bytes and closes the selection.
  Copy();
  Delete();
}

void BTextView::Paste() {
  if (!fEditable)
    return;
  std::string text = OneLine(display::DisplayServer::Get().ClipboardText());
  // When nothing survives the filter, the selection is left alone instead of being replaced by
  // nothing.
  if (!text.empty())
    ReplaceSelection(text);
}

// Layout and drawing.

void BTextView::SetTextRect(BRect rect) {
  fTextRect = rect;
  // The present size becomes the base for the next FrameResized, which shifts the right and bottom
  // edges by the difference alone: a right edge of 196 in a view going from 200 to 250 wide
  // becomes 246.
  fWidthSeen = Bounds().Width();
  fHeightSeen = Bounds().Height();
  ScrollToCaret();
  Invalidate();
}

void BTextView::FrameResized(float newWidth, float newHeight) {
  // The text rectangle keeps its margins to the view's edges.
  fTextRect.right += newWidth - fWidthSeen;
  fTextRect.bottom += newHeight - fHeightSeen;
  fWidthSeen = newWidth;
  fHeightSeen = newHeight;
  ScrollToCaret();
  Invalidate();
}

void BTextView::FollowFont() {
  BFont font;
  GetFont(&font);
  if (font != fLayoutFont) {
    Relayout();
    ScrollToCaret();
  }
}

// Measures character by character and records one entry more than there are characters; the last
// holds the text's length and full width. "aé" gives the boundaries 0, 1 and 3. Both tables come
// out in ascending order, which the binary searches need.
void BTextView::Relayout() {
  GetFont(&fLayoutFont);
  fBoundaries.clear();
  fPositions.clear();
  const char* text = fText.data();
  int32 length = TextLength();
  float x = 0;
  for (int32 offset = 0;;) {
    fBoundaries.push_back(offset);
    fPositions.push_back(x);
    if (offset >= length)
      break;
    int32 next = utf8::NextBoundary(text, length, offset);
    x += StringWidth(text + offset, next - offset);
    offset = next;
  }
}

float BTextView::PositionOf(int32 offset) const {
  auto it = std::lower_bound(fBoundaries.begin(), fBoundaries.end(), offset);
  if (it == fBoundaries.end())
    return fPositions.back();
  return fPositions[static_cast<size_t>(it - fBoundaries.begin())];
}

int32 BTextView::OffsetAt(float viewX) const {
  float x = viewX - fTextRect.left + fScrollX;
  // The boundary nearest to x: past a character's middle is after it.
  auto it = std::lower_bound(fPositions.begin(), fPositions.end(), x);
  if (it == fPositions.begin())
    return 0;
  if (it == fPositions.end())
    return fBoundaries.back();
  // With positions 0, 10 and 20, an x of 14 lies 4 from 10 and 6 from 20, so boundary 1 is taken;
  // at 15 the tie goes to the right.
  size_t i = static_cast<size_t>(it - fPositions.begin());
  return (x - fPositions[i - 1] < fPositions[i] - x) ? fBoundaries[i - 1] : fBoundaries[i];
}

// With room 100 and width 300, a caret at 250 moves the scroll from 0 to 150. If the text then
// shrinks to 120, the scroll drops to 20, and text narrower than the room brings it to 0.
void BTextView::ScrollToCaret() {
  float room = fTextRect.Width();  // one pixel stays for the caret
  float caret = PositionOf(fCaret);
  float width = fPositions.back();
  if (caret - fScrollX > room)
    fScrollX = caret - room;
  if (caret < fScrollX)
    fScrollX = caret;
  // No empty space past the end while there is text before the start.
  if (width - fScrollX < room)
    fScrollX = std::max(0.0f, width - room);
  fScrollX = std::floor(fScrollX);
}

void BTextView::Changed() {
  ScrollToCaret();
  Invalidate();
}

void BTextView::Draw(BRect) {
  FollowFont();
  font_height fh;
  GetFontHeight(&fh);
  float baseline = look::CenteredBaseline(this, fTextRect);
  float top = baseline - std::ceil(fh.ascent);
  float bottom = baseline + std::ceil(fh.descent) - 1;
  float origin = fTextRect.left - fScrollX;
  bool active = IsFocus() && Window() != nullptr && Window()->IsActive();
  int32 start = SelectionStart(), end = SelectionEnd();
  // Kept because the band, the runs and the caret each change the high colour; the last line puts
  // it back, or the next Draw would start with the wrong text colour.
  rgb_color text = HighColor();

  // Only the characters that can show are drawn, so a very long line costs
  // no more than a short one.
  float left = fScrollX - 1, right = fScrollX + fTextRect.Width() + 1;
  auto first = std::lower_bound(fPositions.begin(), fPositions.end(), left);
  // One step back takes in the character cut by the left edge: with characters 10 wide and a
  // scroll of 35, the search for 34 finds 40, and drawing starts at 30.
  size_t from = first == fPositions.begin() ? 0 : static_cast<size_t>(first - fPositions.begin()) - 1;
  auto last = std::upper_bound(fPositions.begin(), fPositions.end(), right);
  size_t to = last == fPositions.end() ? fPositions.size() - 1 : static_cast<size_t>(last - fPositions.begin());
  int32 visibleFrom = fBoundaries[from], visibleTo = fBoundaries[to];

  // Cuts a byte range to the visible part and draws it at its table position, so text split by a
  // selection stays where the unsplit line would put it.
  auto run = [&](int32 a, int32 b, rgb_color colour) {
    a = std::max(a, visibleFrom);
    b = std::min(b, visibleTo);
    if (a >= b)
      return;
    SetHighColor(colour);
    DrawString(fText.data() + a, b - a, BPoint(std::floor(origin + PositionOf(a)), baseline));
  };
  if (start != end && fSelectable) {
    // Rectangles include their right pixel column, so 1 is taken off to keep the band out of the
    // next character's first column.
    BRect band(std::floor(origin + PositionOf(start)), top, std::floor(origin + PositionOf(end)) - 1, bottom);
    SetHighColor(active ? look::Selection() : look::InactiveSelection());
    FillRect(band);
    run(0, start, text);
    run(start, end, active ? look::SelectedText() : text);
    run(end, TextLength(), text);
  } else {
    run(0, TextLength(), text);
  }
  if (active && start == end && fEditable) {
    float x = std::floor(origin + PositionOf(fCaret));
    SetHighColor(look::Text());
    StrokeLine(BPoint(x, top), BPoint(x, bottom));
  }
  SetHighColor(text);
}

// Input.

uint32 BTextView::CurrentModifiers() const {
  BMessage* m = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
  return m != nullptr ? static_cast<uint32>(m->GetInt32("modifiers", 0)) : 0;
}

void BTextView::MouseDown(BPoint where) {
  if (!fSelectable)
    return;
  FollowFont();
  if (!IsFocus())
    MakeFocus(true);
  BMessage* m = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
  int32 clicks = m != nullptr ? m->GetInt32("clicks", 1) : 1;
  int32 offset = OffsetAt(where.x);
  // Tracking starts again just for a single click, so moving the mouse after a double or triple
  // click leaves the chosen word or line as it is.
  fTracking = false;
  if (clicks >= 3) {
    SelectAll();
  } else if (clicks == 2) {
    int32 length = TextLength();
    if (offset < length && IsWordChar(offset)) {
      int32 s = offset, e = offset;
      while (s > 0 && IsWordChar(Previous(s)))
        s = Previous(s);
      while (e < length && IsWordChar(e))
        e = Next(e);
      Select(s, e);
    } else {
      Select(offset, Next(offset));
    }
  } else {
    MoveCaret(offset, (CurrentModifiers() & B_SHIFT_KEY) != 0);
    fTracking = true;
  }
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*) {
  if (!fTracking)
    return;
  BMessage* m = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
  // A move with no button held ends the drag even when no MouseUp came; otherwise the selection
  // would go on following the pointer.
  if (m != nullptr && m->GetInt32("buttons", 0) == 0) {
    fTracking = false;
    return;
  }
  FollowFont();
  int32 offset = OffsetAt(where.x);
  if (offset != fCaret)
    MoveCaret(offset, true);
}

void BTextView::MouseUp(BPoint) {
  fTracking = false;
}

void BTextView::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes <= 0)
    return;
  FollowFont();
  uint32 modifiers = CurrentModifiers();
  bool shift = (modifiers & B_SHIFT_KEY) != 0;
  bool command = (modifiers & B_COMMAND_KEY) != 0;
  int32 start = SelectionStart(), end = SelectionEnd();
  if (numBytes == 1) {
    unsigned char c = static_cast<unsigned char>(bytes[0]);
    switch (c) {
      case B_LEFT_ARROW:
        if (command)
          MoveCaret(WordStartBefore(fCaret), shift);
        else if (start != end && !shift)
          MoveCaret(start, false);
        else
          MoveCaret(Previous(fCaret), shift);
        // Left from an unextended selection of 2 to 5 only closes it, with the caret at 2.
        return;
      case B_RIGHT_ARROW:
        if (command)
          MoveCaret(WordEndAfter(fCaret), shift);
        else if (start != end && !shift)
          MoveCaret(end, false);
        else
          MoveCaret(Next(fCaret), shift);
        return;
      case B_HOME:
        MoveCaret(0, shift);
        return;
      case B_END:
        MoveCaret(TextLength(), shift);
        return;
      case B_BACKSPACE:
        if (!fEditable)
          return;
        if (start != end)
          Delete();
        else if (fCaret > 0)
          Delete(command ? WordStartBefore(fCaret) : Previous(fCaret), fCaret);
        return;
      case B_DELETE:
        if (!fEditable)
          return;
        if (start != end)
          Delete();
        else
          Delete(fCaret, command ? WordEndAfter(fCaret) : Next(fCaret));
        return;
      default:
        break;
    }
    if (command) {
      switch (std::tolower(c)) {
        case 'a': SelectAll(); return;
        case 'c': Copy(); return;
        case 'x': Cut(); return;
        case 'v': Paste(); return;
        default: break;
      }
    }
  }
  // Other keys without a character (Enter, Tab, Escape, function keys) and
  // other Ctrl chords are not text: they go on up the view tree.
  if (command || IsControlByte(static_cast<unsigned char>(bytes[0]))) {
    BView::KeyDown(bytes, numBytes);
    return;
  }
  if (!fEditable)
    return;
  std::string typed;
  // Each character is judged whole, so a barred one drops out and its neighbours stay. If none is
  // left, the selection is not replaced.
  for (int32 i = 0; i < numBytes && bytes[i] != '\0';) {
    int32 n = utf8::CharLength(bytes, numBytes, i);
    if (!IsControlByte(static_cast<unsigned char>(bytes[i])) && !IsBarred(bytes + i, n))
      typed.append(bytes + i, static_cast<size_t>(n));
    i += n;
  }
  if (!typed.empty())
    ReplaceSelection(typed);
}

void BTextView::MakeFocus(bool focused) {
  if (focused && !fSelectable)
    return;
  // Worked out before the focus moves, because IsFocus would be true afterwards. A click or a call
  // from code leaves the caret where it is; only a Tab key message leads to SelectAll.
  bool byTab = false;
  if (focused && !IsFocus() && Window() != nullptr && Window()->CurrentMessage() != nullptr) {
    BMessage* m = Window()->CurrentMessage();
    const char* bytes = nullptr;
    byTab = m->what == B_KEY_DOWN && m->FindString("bytes", &bytes) == B_OK && bytes != nullptr &&
            bytes[0] == B_TAB;
  }
  BView::MakeFocus(focused);
  if (!focused)
    fTracking = false;
  if (byTab)
    SelectAll();
  Invalidate();
}

void BTextView::WindowActivated(bool active) {
  BView::WindowActivated(active);
  // Caret and selection colours depend on the window being active, so both need drawing again.
  Invalidate();
}
