// Numeric text fields on the headless display: what reads as a number,
// what is written back, validation to the nearest bound, and typing
// restricted to the characters of a number.

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "toolkit/TWindow.h"

namespace {

// Each test puts text into one of two fields of a shown window, by SetText or by key events, then
// checks what the window's numeric calls return and what the field holds afterwards. SetUp waits
// until the window is idle before a test touches it, and field access from then on goes through
// Locked. Key events are sent with the lock released, and a WaitForIdle comes between them and the
// next look at the text.
class NumericField : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    fWindow = new TWindow(nullptr, false, BRect(100, 100, 399, 199), "Numbers", B_TITLED_WINDOW, 0, false,
                          B_CURRENT_WORKSPACE);
    fField = new BTextControl(BRect(10, 10, 250, 34), "field", "Value", "", nullptr);
    fOther = new BTextControl(BRect(10, 50, 250, 74), "other", "Other", "", nullptr);
    fWindow->AddChild(fField);
    fWindow->AddChild(fOther);
    fWindow->Show();
    ASSERT_TRUE(headless::WaitForIdle());
  }
  void TearDown() override { CloseWindow(fWindow); }

  // Runs f with the window locked, as the window's own code would.
  template <typename F>
  void Locked(F f) {
    // A failed lock leaves only this helper, so f does not run but the calling test goes on with
    // the failure recorded.
    ASSERT_TRUE(fWindow->Lock());
    f();
    fWindow->Unlock();
  }

  TWindow* fWindow = nullptr;
  BTextControl* fField = nullptr;
  // Takes the focus away from fField in the validation test and serves as the integer field in the
  // typing test.
  BTextControl* fOther = nullptr;
};

}  // namespace

TEST_F(NumericField, GetIntReadsExactlyOneIntegerAndNothingElse) {
  struct Case {
    const char* text;
    status_t status;
    long value;
  };
  // Blanks around the number and a leading plus are accepted, while "12.5" is refused rather than
  // cut to 12. The value beside B_BAD_VALUE is not compared.
  const Case cases[] = {
    {"42", B_OK, 42},       {"  42", B_OK, 42},      {"42  ", B_OK, 42},    {"\t42\n", B_OK, 42},
    {"+7", B_OK, 7},        {"-3", B_OK, -3},        {"", B_BAD_VALUE, 0},  {"   ", B_BAD_VALUE, 0},
    {"4x", B_BAD_VALUE, 0}, {"12.5", B_BAD_VALUE, 0}, {"0x10", B_BAD_VALUE, 0}, {"1-2", B_BAD_VALUE, 0},
    {"x4", B_BAD_VALUE, 0}, {"-", B_BAD_VALUE, 0},
  };
  Locked([&] {
    for (const Case& c : cases) {
      fField->SetText(c.text);
      // No case expects 12345, so finding it afterwards shows that a refused text wrote nothing,
      // not even 0.
      long value = 12345;
      EXPECT_EQ(fWindow->GetInt(fField, &value), c.status) << "'" << c.text << "'";
      EXPECT_EQ(value, c.status == B_OK ? c.value : 12345) << "'" << c.text << "' (a failure leaves it)";
    }
  });
}

TEST_F(NumericField, GetFloatReadsOneDecimalAndSetWritesThreeDecimals) {
  struct Case {
    const char* text;
    status_t status;
    float value;
  };
  const Case cases[] = {
    {".5", B_OK, 0.5f},        {"2.", B_OK, 2.0f},        {" 5.000 ", B_OK, 5.0f}, {"-0.25", B_OK, -0.25f},
    {"1.2.3", B_BAD_VALUE, 0}, {"", B_BAD_VALUE, 0},      {"abc", B_BAD_VALUE, 0}, {"3 4", B_BAD_VALUE, 0},
  };
  Locked([&] {
    for (const Case& c : cases) {
      fField->SetText(c.text);
      float value = 99;
      EXPECT_EQ(fWindow->GetFloat(fField, &value), c.status) << "'" << c.text << "'";
      EXPECT_FLOAT_EQ(value, c.status == B_OK ? c.value : 99) << "'" << c.text << "'";
    }
    struct Written {
      float value;
      const char* text;
    };
    for (const Written& w : {Written{2, "2.000"}, Written{0.12345f, "0.123"}, Written{-1.5f, "-1.500"}}) {
      EXPECT_EQ(fWindow->SetFloat(fField, w.value), B_OK);
      EXPECT_STREQ(fField->Text(), w.text);
    }
    // The widest values still fit the writer's buffer whole.
    fWindow->SetFloat(fField, -FLT_MAX);
    // A sign, 39 digits, the point and three decimals make 44 characters before the terminator.
    EXPECT_STREQ(fField->Text(), "-340282346638528859811704183484516925440.000");
    fWindow->SetInt(fField, LONG_MIN);
    // The width of long depends on the platform, so the expected text is computed.
    EXPECT_EQ(std::string(fField->Text()), std::to_string(LONG_MIN));
    fWindow->SetInt(fField, -17);
    EXPECT_STREQ(fField->Text(), "-17");
  });
}

// The validators' result tells whether the text was acceptable as found: "11" gives false although
// the field then holds a valid "10".
TEST_F(NumericField, ValidationCorrectsToTheNearestBoundFocusedAndSelected) {
  struct Case {
    const char* text;
    bool valid;
    const char* after;
  };
  // The bounds are 1 and 10. Text that is no number, the empty one included, becomes the lower
  // bound.
  const Case ints[] = {
    {"5", true, "5"}, {"0", false, "1"}, {"11", false, "10"}, {"abc", false, "1"}, {"", false, "1"},
  };
  Locked([&] {
    for (const Case& c : ints) {
      // The focus starts elsewhere in each round, so finding it in fField afterwards means that
      // validation moved it.
      fOther->MakeFocus(true);
      fField->SetText(c.text);
      // An empty selection makes a change visible: "5" must leave the end at 0, while "11" must
      // end with 0 to 2 selected, the whole of "10".
      fField->TextView()->Select(0, 0);
      EXPECT_EQ(fWindow->ValidateInt(fField, 1, 10), c.valid) << c.text;
      EXPECT_STREQ(fField->Text(), c.after) << c.text;
      int32 start = -1, end = -1;
      fField->TextView()->GetSelection(&start, &end);
      if (c.valid) {
        // Untouched: focus and selection stay where they were.
        EXPECT_TRUE(fOther->TextView()->IsFocus()) << c.text;
        EXPECT_EQ(end, 0) << c.text;
      } else {
        EXPECT_TRUE(fField->TextView()->IsFocus()) << c.text;
        EXPECT_EQ(start, 0) << c.text;
        EXPECT_EQ(end, static_cast<int32>(std::string(c.after).size())) << c.text;
      }
    }
    fField->SetText("0.1");
    EXPECT_FALSE(fWindow->ValidateFloat(fField, 0.5f, 60));
    EXPECT_STREQ(fField->Text(), "0.500");
    fField->SetText("75");
    EXPECT_FALSE(fWindow->ValidateFloat(fField, 0.5f, 60));
    EXPECT_STREQ(fField->Text(), "60.000");
    fField->SetText("7.25");
    EXPECT_TRUE(fWindow->ValidateFloat(fField, 0.5f, 60));
    // A value within the bounds keeps its spelling and is not rewritten as "7.250".
    EXPECT_STREQ(fField->Text(), "7.25");
  });
}

TEST_F(NumericField, TypingKeepsToTheCharactersOfANumberButEditingKeysWork) {
  Locked([&] {
    // With false the minus typed below is dropped; with true the leading one stays.
    fWindow->MakeFloatCtrl(fField, false);
    fWindow->MakeIntCtrl(fOther, true);
    fField->SetText("");
    fField->MakeFocus(true);
  });
  for (const char* key : {"1", "-", "a", ".", "5", " ", "x", "2"})
    headless::KeyDown(fWindow, key);
  ASSERT_TRUE(headless::WaitForIdle());
  Locked([&] { EXPECT_STREQ(fField->Text(), "1.52"); });
  // Backspace, the arrows and Delete are not numbers either, yet edit.
  headless::KeyDown(fWindow, std::string(1, char(B_BACKSPACE)));
  headless::KeyDown(fWindow, std::string(1, char(B_LEFT_ARROW)));
  headless::KeyDown(fWindow, std::string(1, char(B_DELETE)));
  ASSERT_TRUE(headless::WaitForIdle());
  Locked([&] {
    // From "1.52", Backspace removes the 2, the left arrow steps before the 5 and Delete removes
    // it.
    EXPECT_STREQ(fField->Text(), "1.");
    // Text set by the program is not filtered.
    fField->SetText("-abc");
    EXPECT_STREQ(fField->Text(), "-abc");
    fOther->SetText("");
    // KeyDown names only the window, so the focus must move before the next keys are sent.
    fOther->MakeFocus(true);
  });
  // The integer field also drops the point, so the 4 and the 2 join into "-42".
  for (const char* key : {"-", "4", ".", "2", "e"})
    headless::KeyDown(fWindow, key);
  ASSERT_TRUE(headless::WaitForIdle());
  Locked([&] { EXPECT_STREQ(fOther->Text(), "-42"); });
}
