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
  // Every float fits (the widest, -FLT_MAX, takes 44 characters); snprintf
  // bounds the write all the same.
  std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(value));
  if (control != nullptr)
    control->SetText(buffer);
  return B_OK;
}

namespace {

// Reads the field; a value that does not read, or lies below min, becomes
// min, one above max becomes max, and the corrected field is focused with
// all its text selected.
template <typename T, typename Get, typename Set>
bool Validate(BTextControl* control, T min, T max, Get get, Set set) {
  T value{};
  bool ok = true;
  if (get(control, &value) != B_OK || value < min) {
    value = min;
    ok = false;
  } else if (value > max) {
    value = max;
    ok = false;
  }
  if (ok || control == nullptr)
    return ok;
  set(control, value);
  control->MakeFocus(true);
  if (BTextView* text = TextViewOf(control))
    text->SelectAll();
  return false;
}

}  // namespace

bool TWindow::ValidateInt(BTextControl* control, long min, long max) {
  return Validate(
    control, min, max, [this](BTextControl* c, long* v) { return GetInt(c, v); },
    [this](BTextControl* c, long v) { SetInt(c, v); });
}

bool TWindow::ValidateFloat(BTextControl* control, float min, float max) {
  return Validate(
    control, min, max, [this](BTextControl* c, float* v) { return GetFloat(c, v); },
    [this](BTextControl* c, float v) { SetFloat(c, v); });
}
