// Numeric text fields: any window's text controls turned into integer or
// decimal fields, read, written and corrected to the nearest bound.

#include <cctype>
#include <cstdio>

#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "platform/support/Errors.h"
#include "toolkit/TWindow.h"

namespace {

// Room for every integer and every float in "%0.3f" form.
constexpr size_t kNumberBuffer = 52;

BTextView* TextViewOf(BTextControl* control) {
  return control != nullptr ? dynamic_cast<BTextView*>(control->ChildAt(0)) : nullptr;
}

void Restrict(BTextControl* control, bool allowNegative, bool allowPoint) {
  BTextView* text = TextViewOf(control);
  if (text == nullptr)
    return;
  for (int c = 0; c <= 255; c++) {
    if (c == '-' && !allowNegative) {
      text->DisallowChar(c);
      continue;
    }
    // The byte is cast through unsigned char: isdigit of a negative char is
    // undefined.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && !(allowPoint && c == '.'))
      text->DisallowChar(c);
  }
}

}  // namespace

void TWindow::MakeIntCtrl(BTextControl* control, bool allowNegative) {
  Restrict(control, allowNegative, false);
}

void TWindow::MakeFloatCtrl(BTextControl* control, bool allowNegative) {
  Restrict(control, allowNegative, true);
}

status_t TWindow::GetInt(BTextControl* control, long* value) {
  if (control == nullptr || value == nullptr)
    return B_BAD_VALUE;
  long read = 0;
  char rest[2];
  // Exactly one conversion: a number and nothing after it but blanks.
  if (std::sscanf(control->Text(), "%ld%1s", &read, rest) != 1)
    return B_BAD_VALUE;
  *value = read;
  return B_OK;
}

status_t TWindow::SetInt(BTextControl* control, long value) {
  char buffer[kNumberBuffer];
  std::snprintf(buffer, sizeof buffer, "%ld", value);
  if (control != nullptr)
    control->SetText(buffer);
  return B_OK;
}

status_t TWindow::GetFloat(BTextControl* control, float* value) {
  if (control == nullptr || value == nullptr)
    return B_BAD_VALUE;
  float read = 0;
  char rest[2];
  if (std::sscanf(control->Text(), "%f%1s", &read, rest) != 1)
    return B_BAD_VALUE;
  *value = read;
  return B_OK;
}

status_t TWindow::SetFloat(BTextControl* control, float value) {
  char buffer[kNumberBuffer];
  // snprintf: a float beyond 1e48 would not fit "%0.3f" in 52 characters.
  std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(value));
  if (control != nullptr)
    control->SetText(buffer);
  return B_OK;
}

namespace {

void Correct(BTextControl* control) {
  control->MakeFocus(true);
  if (BTextView* text = TextViewOf(control))
    text->SelectAll();
}

}  // namespace

bool TWindow::ValidateInt(BTextControl* control, long min, long max) {
  long value = 0;
  bool ok = true;
  if (GetInt(control, &value) != B_OK || value < min) {
    value = min;
    ok = false;
  } else if (value > max) {
    value = max;
    ok = false;
  }
  if (ok || control == nullptr)
    return ok;
  SetInt(control, value);
  Correct(control);
  return false;
}

bool TWindow::ValidateFloat(BTextControl* control, float min, float max) {
  float value = 0;
  bool ok = true;
  if (GetFloat(control, &value) != B_OK || value < min) {
    value = min;
    ok = false;
  } else if (value > max) {
    value = max;
    ok = false;
  }
  if (ok || control == nullptr)
    return ok;
  SetFloat(control, value);
  Correct(control);
  return false;
}
