#pragma once

// An editable line of UTF-8 text: caret, selection, typing, the keyboard's
// editing keys, mouse selection and the desktop clipboard. Dialog fields
// (BTextControl) are built on it, so it lays out one line; text wider than
// the view scrolls sideways to keep the caret in sight.
//
// Offsets are byte offsets into the text, and every offset the view keeps
// (caret, selection) lies on a character boundary (utf8::CharLength): the
// caret steps over whole characters and a selection never splits one.
//
// Keys: Left/Right move by character (with Ctrl by word), Home/End to the
// ends, Shift with any of them extends the selection; Backspace and Delete
// remove the selection or one character; Ctrl+A selects all, Ctrl+C, Ctrl+X
// and Ctrl+V copy, cut and paste. Editing keys always work; DisallowChar
// filters only the characters the user types (set and pasted text are
// taken as they are). Mouse: a click places the caret, Shift-click and
// dragging extend the selection, a double click selects a word and a
// triple click the whole line.
//
// Every change to the text goes through the InsertText and DeleteText
// hooks, so a subclass hears of each one.

#include <set>
#include <string>
#include <vector>

#include "platform/interface/BView.h"

class BTextView : public BView {
public:
  // textRect: where the text is laid out, in the view's coordinates.
  BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
  ~BTextView() override;

  // The text. SetText puts the caret at the start.
  void SetText(const char* text);
  void SetText(const char* text, int32 length);
  const char* Text() const { return fText.c_str(); }
  int32 TextLength() const { return static_cast<int32>(fText.size()); }

  // Inserts at the selection, replacing it; the caret goes after the new
  // text. A NUL byte ends the inserted text.
  void Insert(const char* text);
  void Insert(const char* text, int32 length);
  // Deletes the selection, or the range start to finish.
  void Delete();
  void Delete(int32 start, int32 finish);

  // The selection as byte offsets, start <= finish; offsets are clamped to
  // the text and moved back to character boundaries. An empty selection is
  // the caret.
  void Select(int32 start, int32 finish);
  void GetSelection(int32* start, int32* finish) const;
  void SelectAll();

  // Characters the user may not type: a code point, or a byte value 0 to
  // 255 (a multibyte character whose first byte is barred counts as
  // barred, so a field limited to digits refuses every non-ASCII
  // character). Editing keys are never filtered.
  void DisallowChar(uint32 character);
  void AllowChar(uint32 character);

  void MakeEditable(bool editable = true);
  bool IsEditable() const { return fEditable; }
  // A view that is not selectable ignores the mouse and takes no focus.
  void MakeSelectable(bool selectable = true);
  bool IsSelectable() const { return fSelectable; }

  // The desktop clipboard. Paste turns line breaks and tabs into spaces
  // (this is one line) and drops other control characters.
  void Cut();
  void Copy();
  void Paste();

  void SetTextRect(BRect rect);
  BRect TextRect() const { return fTextRect; }

  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void MouseUp(BPoint where) override;
  void KeyDown(const char* bytes, int32 numBytes) override;
  // Coming by Tab, the focus selects the whole text, so typing replaces it.
  void MakeFocus(bool focused = true) override;
  void WindowActivated(bool active) override;
  void FrameResized(float newWidth, float newHeight) override;

protected:
  // The hooks every change passes: text (length bytes, no NUL) goes in at
  // offset; the bytes from fromOffset to toOffset go. The caller moves the
  // selection afterwards.
  virtual void InsertText(const char* text, int32 length, int32 offset);
  virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
  int32 SelectionStart() const { return fAnchor < fCaret ? fAnchor : fCaret; }
  int32 SelectionEnd() const { return fAnchor < fCaret ? fCaret : fAnchor; }
  int32 Next(int32 offset) const;
  int32 Previous(int32 offset) const;
  int32 WordStartBefore(int32 offset) const;
  int32 WordEndAfter(int32 offset) const;
  bool IsWordChar(int32 offset) const;
  bool IsBarred(const char* character, int32 length) const;
  uint32 CurrentModifiers() const;
  // Replaces the selection by text and puts the caret after it.
  void ReplaceSelection(const std::string& text);
  void MoveCaret(int32 offset, bool extend);
  void Changed();
  // x of a boundary in the text's own coordinates (0 at the text's start).
  float PositionOf(int32 offset) const;
  int32 OffsetAt(float viewX) const;
  void Relayout();
  // Lays out again when the view's font changed since the last layout.
  void FollowFont();
  void ScrollToCaret();

  std::string fText;
  BRect fTextRect;
  float fWidthSeen;   // the view's width when fTextRect was last fitted
  float fHeightSeen;
  int32 fAnchor = 0;  // the end of the selection that stays put
  int32 fCaret = 0;   // the end that moves
  float fScrollX = 0;
  bool fEditable = true;
  bool fSelectable = true;
  bool fTracking = false;
  std::set<uint32> fDisallowed;
  // Every character boundary and its x, kept in step with the text.
  std::vector<int32> fBoundaries;
  std::vector<float> fPositions;
  BFont fLayoutFont;  // the font fPositions were measured in
};
