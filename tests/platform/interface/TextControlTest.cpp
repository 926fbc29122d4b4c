// Text fields on the headless display: typing UTF-8, the caret and the
// editing keys, selection by Shift-arrows and by the mouse, the filter for
// typed characters, the clipboard, the label column, and the control's
// message.

#include <gtest/gtest.h>

#include <cctype>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "tests/platform/interface/ControlTestSupport.h"

namespace {

constexpr uint32 kShift = B_SHIFT_KEY;
constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;
const std::string kLeft = "\x1c", kRight = "\x1d", kHome = "\x01", kEnd = "\x04", kBack = "\x08",
                  kDel = "\x7f";

struct Selection {
  int32 start, end;
  bool operator==(const Selection& o) const { return start == o.start && end == o.end; }
};

std::ostream& operator<<(std::ostream& os, const Selection& s) {
  return os << "(" << s.start << ", " << s.end << ")";
}

// A window with one focused text field, as a dialog has it.
struct Field {
  explicit Field(const char* text = "", BRect frame = BRect(10, 10, 300, 29)) {
    window = new RecordingWindow(BRect(50, 50, 349, 99));
    control = new BTextControl(frame, "field", "Name", text, nullptr);
    window->AddChild(control);
    window->Show();
    Locked(window, [&] { control->MakeFocus(true); });
  }
  ~Field() { CloseWindow(window); }

  void Key(const std::string& bytes, uint32 modifiers = 0) { headless::KeyDown(window, bytes, modifiers); }
  std::string Text() {
    std::string t;
    EXPECT_TRUE(headless::WaitForIdle());
    Locked(window, [&] { t = control->Text(); });
    return t;
  }
  Selection Sel() {
    Selection s{-1, -1};
    EXPECT_TRUE(headless::WaitForIdle());
    Locked(window, [&] { control->TextView()->GetSelection(&s.start, &s.end); });
    return s;
  }
  // The point in the window at the boundary before byte offset.
  BPoint At(int32 offset) {
    BPoint p;
    Locked(window, [&] {
      BTextView* v = control->TextView();
      float x = v->TextRect().left + v->StringWidth(v->Text(), offset);
      p = v->Window()->ConvertFromScreen(v->ConvertToScreen(BPoint(x, v->Bounds().Height() / 2)));
    });
    return p;
  }

  RecordingWindow* window;
  BTextControl* control;
};

// One step of a keyboard script and what the field holds after it.
struct Step {
  std::string key;
  uint32 modifiers;
  std::string text;
  Selection selection;
};

void RunScript(Field& f, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); i++) {
    const Step& s = steps[i];
    f.Key(s.key, s.modifiers);
    EXPECT_EQ(f.Text(), s.text) << "step " << i;
    EXPECT_EQ(f.Sel(), s.selection) << "step " << i;
  }
}

}  // namespace

TEST(TextControl, TheTextViewIsTheFirstChildAndTheDividerSetsTheLabelColumn) {
  Field f("x");
  Locked(f.window, [&] {
    EXPECT_EQ(f.control->ChildAt(0), f.control->TextView());
    float labelColumn = std::ceil(f.control->StringWidth("Name")) + 6;
    EXPECT_EQ(f.control->TextView()->Frame().left, labelColumn + 2);
    f.control->SetDivider(120);
    EXPECT_EQ(f.control->Divider(), 120);
    EXPECT_EQ(f.control->TextView()->Frame().left, 122);
    EXPECT_EQ(f.control->TextView()->Frame().right, f.control->Bounds().right - 2);
    // A label wider than its column widens it instead of hiding under the
    // field.
    f.control->SetLabel("Delay (seconds)");
    f.control->SetDivider(20);
    EXPECT_EQ(f.control->Divider(), 20);
    EXPECT_EQ(f.control->TextView()->Frame().left, std::ceil(f.control->StringWidth("Delay (seconds)")) + 6 + 2);
    f.control->SetLabel(nullptr);
    f.control->SetDivider(0);
    EXPECT_EQ(f.control->TextView()->Frame().left, 2);
  });
}

TEST(TextControl, TypingUtf8StepsTheCaretOverWholeCharacters) {
  Field f;
  // a é € 😀 b: one, two, three and four bytes.
  RunScript(f, {
    {"a", 0, "a", {1, 1}},
    {"\xc3\xa9", 0, "a\xc3\xa9", {3, 3}},
    {"\xe2\x82\xac", 0, "a\xc3\xa9\xe2\x82\xac", {6, 6}},
    {"\xf0\x9f\x98\x80", 0, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {10, 10}},
    {"b", 0, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "b", {11, 11}},
    {kLeft, 0, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "b", {10, 10}},
    {kLeft, 0, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80" "b", {6, 6}},
    {kBack, 0, "a\xc3\xa9\xf0\x9f\x98\x80" "b", {3, 3}},
    {kDel, 0, "a\xc3\xa9" "b", {3, 3}},
    {kLeft, 0, "a\xc3\xa9" "b", {1, 1}},
    {kHome, 0, "a\xc3\xa9" "b", {0, 0}},
    {kLeft, 0, "a\xc3\xa9" "b", {0, 0}},
    {kBack, 0, "a\xc3\xa9" "b", {0, 0}},
    {kEnd, 0, "a\xc3\xa9" "b", {4, 4}},
    {kRight, 0, "a\xc3\xa9" "b", {4, 4}},
    {kDel, 0, "a\xc3\xa9" "b", {4, 4}},
    // Several characters in one key message (an input method's commit).
    {"xy\xc3\xbc", 0, "a\xc3\xa9" "bxy\xc3\xbc", {8, 8}},
  });
}

TEST(TextControl, ShiftWithArrowsHomeAndEndSelectsAndTypingReplacesTheSelection) {
  Field f("h\xc3\xa9llo w\xc3\xb6rld");  // héllo wörld, 13 bytes
  f.Key(kHome);
  RunScript(f, {
    {kRight, kShift, "h\xc3\xa9llo w\xc3\xb6rld", {0, 1}},
    {kRight, kShift, "h\xc3\xa9llo w\xc3\xb6rld", {0, 3}},
    {kEnd, kShift, "h\xc3\xa9llo w\xc3\xb6rld", {0, 13}},
    {kLeft, kShift, "h\xc3\xa9llo w\xc3\xb6rld", {0, 12}},
    // An arrow without Shift collapses the selection to that side.
    {kLeft, 0, "h\xc3\xa9llo w\xc3\xb6rld", {0, 0}},
    {kEnd, 0, "h\xc3\xa9llo w\xc3\xb6rld", {13, 13}},
    {kHome, kShift, "h\xc3\xa9llo w\xc3\xb6rld", {0, 13}},
    {kRight, 0, "h\xc3\xa9llo w\xc3\xb6rld", {13, 13}},
    // Ctrl moves by words; with Shift it selects them.
    {kLeft, kCtrl | kShift, "h\xc3\xa9llo w\xc3\xb6rld", {7, 13}},
    {"W", 0, "h\xc3\xa9llo W", {8, 8}},
    {kLeft, kCtrl, "h\xc3\xa9llo W", {7, 7}},
    {kLeft, kCtrl, "h\xc3\xa9llo W", {0, 0}},
    {kRight, kCtrl, "h\xc3\xa9llo W", {6, 6}},
    // Backspace and Delete take the selection when there is one.
    {kEnd, kShift, "h\xc3\xa9llo W", {6, 8}},
    {kBack, 0, "h\xc3\xa9llo", {6, 6}},
    {kHome, kShift, "h\xc3\xa9llo", {0, 6}},
    {kDel, 0, "", {0, 0}},
  });
  // SelectAll and Select snap to character boundaries.
  Locked(f.window, [&] {
    BTextView* v = f.control->TextView();
    v->SetText("\xe2\x82\xac" "5");
    v->Select(2, 1);  // inside the euro sign, and reversed
    int32 s, e;
    v->GetSelection(&s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    v->SelectAll();
    v->GetSelection(&s, &e);
    EXPECT_EQ(e, 4);
  });
  f.Key("a", kCtrl);
  EXPECT_EQ(f.Sel(), (Selection{0, 4}));
}

TEST(TextControl, DisallowedCharactersCannotBeTypedButEditingKeysSetTextAndPasteStillWork) {
  Field f;
  // A decimal field that refuses negative numbers, as the toolkit builds
  // it: every byte value that is not a digit or the full stop is barred.
  Locked(f.window, [&] {
    BTextView* v = static_cast<BTextView*>(f.control->ChildAt(0));
    for (int c = 0; c <= 255; c++) {
      if (c == '-')
        v->DisallowChar(c);
      if (!std::isdigit(c) && c != '-' && c != '.')
        v->DisallowChar(c);
    }
  });
  for (const char* typed : {"-", "a", "Z", " ", "\xc3\xa9", "\xe2\x82\xac", "1", ".", "5", "4x2"})
    f.Key(typed);
  EXPECT_EQ(f.Text(), "1.542");
  RunScript(f, {
    {kBack, 0, "1.54", {4, 4}},
    {kLeft, 0, "1.54", {3, 3}},
    {kHome, kShift, "1.54", {0, 3}},
    {kDel, 0, "4", {0, 0}},
    {kEnd, 0, "4", {1, 1}},
  });
  // Set and pasted text is taken as it is.
  Locked(f.window, [&] { f.control->SetText("-2.5e"); });
  EXPECT_EQ(f.Text(), "-2.5e");
  display::DisplayServer::Get().SetClipboardText("-x");
  f.Key(kEnd);
  f.Key("v", kCtrl);
  EXPECT_EQ(f.Text(), "-2.5e-x");
  // Allowed again, a character can be typed.
  Locked(f.window, [&] { f.control->TextView()->AllowChar('e'); });
  f.Key("e");
  EXPECT_EQ(f.Text(), "-2.5e-xe");
}

TEST(TextControl, CopyCutAndPasteGoThroughTheDesktopClipboard) {
  Field f("Gr\xc3\xbc\xc3\x9f" "e");  // Grüße
  display::DisplayServer& server = display::DisplayServer::Get();
  server.SetClipboardText("untouched");
  // Nothing selected: copying leaves the clipboard alone.
  f.Key("c", kCtrl);
  EXPECT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(server.ClipboardText(), "untouched");
  f.Key("a", kCtrl);
  f.Key("c", kCtrl);
  EXPECT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(server.ClipboardText(), "Gr\xc3\xbc\xc3\x9f" "e");
  f.Key(kEnd);
  f.Key("v", kCtrl);
  EXPECT_EQ(f.Text(), "Gr\xc3\xbc\xc3\x9f" "eGr\xc3\xbc\xc3\x9f" "e");
  // Cut "üß" of the first word.
  f.Key(kHome);
  f.Key(kRight);
  f.Key(kRight);
  f.Key(kRight, kShift);
  f.Key(kRight, kShift);
  f.Key("x", kCtrl);
  EXPECT_EQ(f.Text(), "GreGr\xc3\xbc\xc3\x9f" "e");
  EXPECT_EQ(server.ClipboardText(), "\xc3\xbc\xc3\x9f");
  // A paste replaces the selection; line breaks and tabs become spaces in
  // one line, other control characters go.
  server.SetClipboardText("a\r\nb\tc\x01" "d\n");
  f.Key("a", kCtrl);
  f.Key("v", kCtrl);
  EXPECT_EQ(f.Text(), "a b cd ");
  EXPECT_EQ(f.Sel(), (Selection{7, 7}));
  // A field that is not editable copies but neither cuts nor pastes.
  Locked(f.window, [&] { f.control->TextView()->MakeEditable(false); });
  server.SetClipboardText("pasted");
  f.Key("a", kCtrl);
  f.Key("x", kCtrl);
  f.Key("v", kCtrl);
  f.Key("z");
  f.Key("c", kCtrl);
  EXPECT_EQ(f.Text(), "a b cd ");
  EXPECT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(server.ClipboardText(), "a b cd ");
}

TEST(TextControl, TheMouseSetsTheCaretAndSelects) {
  Field f("one two three");
  // A click places the caret at the nearest boundary.
  Click(f.window, f.At(5) + BPoint(1, 0));
  EXPECT_EQ(f.Sel(), (Selection{5, 5}));
  // Shift-click extends from there.
  Click(f.window, f.At(9), 1, kShift);
  EXPECT_EQ(f.Sel(), (Selection{5, 9}));
  // Dragging selects from the press to the pointer, either way.
  headless::MouseDown(f.window, f.At(8));
  headless::MouseMove(f.window, f.At(2), B_PRIMARY_MOUSE_BUTTON);
  headless::MouseUp(f.window, f.At(2));
  EXPECT_EQ(f.Sel(), (Selection{2, 8}));
  // A double click selects the word under it, a triple click everything.
  Click(f.window, f.At(5) + BPoint(2, 0), 2);
  EXPECT_EQ(f.Sel(), (Selection{4, 7}));
  Click(f.window, f.At(5), 3);
  EXPECT_EQ(f.Sel(), (Selection{0, 13}));
  // Far right of the text: the end.
  Click(f.window, BPoint(295, 20));
  EXPECT_EQ(f.Sel(), (Selection{13, 13}));
  // In a larger font the clicks still land between the right characters.
  Locked(f.window, [&] {
    BFont big(be_plain_font);
    big.SetSize(16);
    f.control->TextView()->SetFont(&big);
  });
  Click(f.window, f.At(9) + BPoint(1, 0));
  EXPECT_EQ(f.Sel(), (Selection{9, 9}));
}

TEST(TextControl, BrokenUtf8IsEditedByteByByteWithoutSplittingWholeCharacters) {
  // Stray and truncated bytes among whole characters.
  const std::string broken = "a\x80\xc3\xa9\xe2\x82" "b\xff";
  Field f;
  Locked(f.window, [&] { f.control->SetText(broken.c_str()); });
  f.Key(kEnd);
  RunScript(f, {
    {kLeft, 0, broken, {7, 7}},
    {kLeft, 0, broken, {6, 6}},
    {kLeft, 0, broken, {5, 5}},
    {kLeft, 0, broken, {4, 4}},
    {kLeft, 0, broken, {2, 2}},
    {kDel, 0, "a\x80\xe2\x82" "b\xff", {2, 2}},
    {kBack, 0, "a\xe2\x82" "b\xff", {1, 1}},
  });
  Screenshot(f.window, "text-control-broken-utf8");
}

TEST(TextControl, ALongLineScrollsToKeepTheCaretInSight) {
  Field f("", BRect(10, 10, 150, 29));
  std::string typed;
  for (int i = 0; i < 40; i++)
    typed += static_cast<char>('a' + i % 26);
  f.Key(typed);
  EXPECT_EQ(f.Text(), typed);
  // The caret is a dark column over the whole text row inside the field.
  auto caretColumn = [&](const Picture& p) {
    BRect field;
    Locked(f.window, [&] { field = f.control->TextView()->Frame().OffsetByCopy(f.control->Frame().left, f.control->Frame().top); });
    for (int32 x = static_cast<int32>(field.left); x <= static_cast<int32>(field.right); x++) {
      bool dark = true;
      for (int32 y = static_cast<int32>(field.top) + 1; y <= static_cast<int32>(field.bottom) - 2 && dark; y++)
        dark = (p.At(x, y) & 0xff) < 64;
      if (dark)
        return x;
    }
    return -1;
  };
  ASSERT_TRUE(headless::WaitForIdle());
  int32 atEnd = caretColumn(Screenshot(f.window, "text-control-long-line-end"));
  EXPECT_GT(atEnd, 120) << "the caret at the end of a long line is near the field's right edge";
  f.Key(kHome);
  ASSERT_TRUE(headless::WaitForIdle());
  int32 atStart = caretColumn(Screenshot(f.window, "text-control-long-line-start"));
  EXPECT_GE(atStart, 0);
  EXPECT_LT(atStart, 60);
}

TEST(TextControl, SendsItsMessageOnEnterAndWhenLeftAfterAnEdit) {
  constexpr uint32 kChanged = four_char_code("chng");
  RecordingWindow* w = new RecordingWindow(BRect(0, 0, 299, 99));
  BTextControl* a = new BTextControl(BRect(10, 10, 200, 29), "a", "A", "1", new BMessage(kChanged));
  BTextControl* b = new BTextControl(BRect(10, 40, 200, 59), "b", "B", "", nullptr);
  w->AddChild(a);
  w->AddChild(b);
  w->Show();
  Locked(w, [&] { a->MakeFocus(true); });
  headless::KeyDown(w, "\n");
  headless::KeyDown(w, "\t");  // left without an edit: nothing
  ASSERT_TRUE(headless::WaitForIdle());
  ASSERT_EQ(w->Received().size(), 1u);
  EXPECT_EQ(w->Received()[0].source, static_cast<void*>(a));
  headless::KeyDown(w, "\t");
  headless::KeyDown(w, "2");
  headless::KeyDown(w, "\t");  // left after an edit
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Codes(), (std::vector<uint32>{kChanged, kChanged}));
  // Text set by the program is no edit of the user's.
  w->ClearReceived();
  Locked(w, [&] {
    a->SetText("3");
    a->MakeFocus(true);
    b->MakeFocus(true);
  });
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(w->Received().empty());
  CloseWindow(w);
}

TEST(TextControl, ADisabledFieldTakesNeitherFocusNorTyping) {
  Field f("fixed");
  Locked(f.window, [&] {
    f.control->SetEnabled(false);
    EXPECT_FALSE(f.control->TextView()->IsFocus());
  });
  Click(f.window, f.At(2));
  f.Key("x");
  f.Key("\t");
  EXPECT_EQ(f.Text(), "fixed");
  Locked(f.window, [&] { EXPECT_EQ(f.window->CurrentFocus(), nullptr); });
  Locked(f.window, [&] { f.control->SetEnabled(true); });
  f.Key("\t");
  f.Key("y");
  EXPECT_EQ(f.Text(), "y");
}

TEST(TextControl, Screenshots) {
  BWindow* w = new BWindow(BRect(100, 100, 419, 289), "fields", B_TITLED_WINDOW, 0);
  BView* panel = new BView(w->Bounds(), "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  w->AddChild(panel);
  struct Row {
    const char* label;
    const char* text;
  };
  const Row rows[] = {
    {"Empty", ""},
    {"Text", "5.000"},
    {"Selected", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln"},
    {"Disabled", "cannot edit"},
    {"Delay (seconds)", "2.500"},
    {"", "no label, \xce\xb1\xce\xb2\xce\xb3 \xe2\x82\xac 100"},
  };
  std::vector<BTextControl*> fields;
  float y = 10;
  for (const Row& r : rows) {
    BTextControl* c = new BTextControl(BRect(10, y, 309, y + 19), r.label, r.label, r.text, nullptr);
    c->SetDivider(80);
    panel->AddChild(c);
    fields.push_back(c);
    y += 28;
  }
  w->Show();
  Locked(w, [&] {
    fields[3]->SetEnabled(false);
    fields[2]->MakeFocus(true);
    fields[2]->TextView()->Select(0, 7);
  });
  ASSERT_TRUE(headless::WaitForIdle());
  Screenshot(w, "text-controls-selection");
  Locked(w, [&] {
    fields[1]->MakeFocus(true);
    fields[1]->TextView()->Select(2, 2);
  });
  ASSERT_TRUE(headless::WaitForIdle());
  Picture p = Screenshot(w, "text-controls-caret");
  // The focused field's frame is the focus colour; an unfocused one's is not.
  BRect focused = fields[1]->Frame(), plain = fields[0]->Frame();
  EXPECT_EQ(p.At(static_cast<int32>(focused.right), static_cast<int32>(focused.top) + 5) & 0xffffff, 0x0000e5u);
  EXPECT_NE(p.At(static_cast<int32>(plain.right), static_cast<int32>(plain.top) + 5) & 0xffffff, 0x0000e5u);
  CloseWindow(w);
}
