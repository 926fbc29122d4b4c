/*
 * Pairs a label with an inner text view and sends the control's message when an edit is finished.
 * The inner view reports each insertion and deletion, which sets fModified; Enter or loss of focus
 * then leads to Commit. FieldFrame decides where the label column ends, and both layout and
 * drawing use it, so the frame and the text view stay aligned.
 */
#include "platform/interface/BTextControl.h"

#include <algorithm>
#include <cmath>

#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"

class BTextControl::Input : public BTextView {
public:
  Input(BTextControl* control, BRect frame, uint32 flags)
    : BTextView(frame, "_input_", BRect(1, 0, frame.Width() - 1, frame.Height()), B_FOLLOW_ALL_SIDES, flags),
      fControl(control) {}

  void KeyDown(const char* bytes, int32 numBytes) override {
    // Enter commits even unchanged text and is not passed on, so it never becomes a line break.
    if (numBytes == 1 && bytes[0] == B_ENTER) {
      fControl->Commit(true);
      return;
    }
    BTextView::KeyDown(bytes, numBytes);
  }

  void MakeFocus(bool focused) override {
    BTextView::MakeFocus(focused);
    // Leaving the field commits only if the text was edited since the last commit.
    if (!focused)
      fControl->Commit(false);
    // The control draws the focus ring around the field.
    fControl->Invalidate();
  }

  void WindowActivated(bool active) override {
    BTextView::WindowActivated(active);
    fControl->Invalidate();
  }

protected:
  // Text set by the program passes through here as well, so the control's SetText clears fModified
  // afterwards.
  void InsertText(const char* text, int32 length, int32 offset) override {
    BTextView::InsertText(text, length, offset);
    fControl->TextEdited();
  }

  void DeleteText(int32 fromOffset, int32 toOffset) override {
    BTextView::DeleteText(fromOffset, toOffset);
    fControl->TextEdited();
  }

private:
  BTextControl* fControl;
};

// The control gives up B_NAVIGABLE and the inner view takes it, so keyboard navigation has one
// stop, not two. The request is kept in fNavigable for SetEnabled.
BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
                           BMessage* message, uint32 resizingMode, uint32 flags)
  : BControl(frame, name, label, message, resizingMode, flags & ~B_NAVIGABLE), fNavigable(flags & B_NAVIGABLE) {
  // Must be set before FieldFrame is called, which reads it.
  fDivider = *Label() != '\0' ? std::ceil(StringWidth(Label())) + look::kLabelGap : 0;
  BRect field = FieldFrame().InsetByCopy(look::kFrameInset, look::kFrameInset);
  fInput = new Input(this, field, B_WILL_DRAW | (flags & B_NAVIGABLE));
  AddChild(fInput);
  fInput->SetText(initialText);
  fModified = false;
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text) {
  fInput->SetText(text);
  fModified = false;
}

const char* BTextControl::Text() const {
  return fInput->Text();
}

BTextView* BTextControl::TextView() const {
  return fInput;
}

void BTextControl::SetDivider(float position) {
  // This is the least width of the column; FieldFrame still widens it for a longer label.
  fDivider = std::max(0.0f, std::round(position));
  Layout();
}

void BTextControl::SetLabel(const char* label) {
  BControl::SetLabel(label);
  Layout();
}

void BTextControl::SetEnabled(bool enabled) {
  if (enabled == IsEnabled())
    return;
  BControl::SetEnabled(enabled);
  // Giving up focus goes through Input::MakeFocus, so a pending edit is committed before the field
  // is locked.
  if (!enabled && fInput->IsFocus())
    fInput->MakeFocus(false);
  fInput->MakeEditable(enabled);
  fInput->MakeSelectable(enabled);
  // Navigable only while enabled, and then only if it was asked for.
  uint32 flags = fInput->Flags() & ~B_NAVIGABLE;
  fInput->SetFlags(enabled ? (flags | fNavigable) : flags);
  fInput->SetViewColor(enabled ? look::Field() : look::Panel());
  fInput->SetHighColor(enabled ? look::Text() : look::DisabledText());
  fInput->Invalidate();
}

void BTextControl::MakeFocus(bool focused) {
  fInput->MakeFocus(focused);
}

BRect BTextControl::FieldFrame() const {
  BRect b = Bounds();
  float column = fDivider;
  // A label wider than its column widens it, rather than hide under the
  // field.
  if (*Label() != '\0')
    column = std::max(column, std::ceil(StringWidth(Label())) + look::kLabelGap);
  // With bounds starting at 0, this leaves the field at least two insets wide, so insetting it on
  // both sides cannot give the text view a negative width.
  column = std::min(column, b.right - 2 * look::kFrameInset);
  return BRect(b.left + column, b.top, b.right, b.bottom);
}

void BTextControl::Layout() {
  BRect field = FieldFrame().InsetByCopy(look::kFrameInset, look::kFrameInset);
  fInput->MoveTo(field.LeftTop());
  fInput->ResizeTo(field.Width(), field.Height());
  Invalidate();
}

void BTextControl::FrameResized(float, float) {
  // The column limit depends on the control's width, so the field is placed anew.
  Layout();
}

void BTextControl::Draw(BRect) {
  BRect field = FieldFrame();
  const char* label = Label();
  if (*label != '\0') {
    SetHighColor(IsEnabled() ? look::Text() : look::DisabledText());
    // The baseline is centred on the field, not on the label.
    DrawString(label, BPoint(Bounds().left, look::CenteredBaseline(this, field)));
  }
  look::DrawFieldFrame(this, field, IsEnabled() ? look::Field() : look::Panel());
  // The ring depends on focus and window activation, which is why the inner view invalidates the
  // control when either changes.
  if (fInput->IsFocus() && Window() != nullptr && Window()->IsActive())
    look::DrawFocusRing(this, field);
}

void BTextControl::TextEdited() {
  fModified = true;
}

void BTextControl::Commit(bool always) {
  if (!always && !fModified)
    return;
  // Cleared before Invoke, so a loss of focus that follows, or happens during the call, does not
  // send the same edit twice. It is cleared even when there is no message.
  fModified = false;
  if (Message() != nullptr)
    Invoke();
}
