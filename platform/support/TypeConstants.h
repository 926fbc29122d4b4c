#pragma once

// Type codes of message fields and file attributes: four characters packed
// into 32 bits, first character highest.

#include "platform/support/SupportDefs.h"

// The value of a four-character code such as four_char_code("tick")
// (0x7469636B), the same as the multi-character literal four_char_code("tick"), for code
// that builds without multi-character warnings.
constexpr uint32 four_char_code(const char (&code)[5])
{
  return (uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) |
         (uint32(uint8(code[2])) << 8) | uint32(uint8(code[3]));
}

enum : type_code {
  B_ANY_TYPE = four_char_code("ANYT"),
  B_BOOL_TYPE = four_char_code("BOOL"),
  B_CHAR_TYPE = four_char_code("CHAR"),
  B_COLOR_8_BIT_TYPE = four_char_code("CLRB"),
  B_DOUBLE_TYPE = four_char_code("DBLE"),
  B_FLOAT_TYPE = four_char_code("FLOT"),
  B_GRAYSCALE_8_BIT_TYPE = four_char_code("GRYB"),
  B_INT8_TYPE = four_char_code("BYTE"),
  B_INT16_TYPE = four_char_code("SHRT"),
  B_INT32_TYPE = four_char_code("LONG"),
  B_INT64_TYPE = four_char_code("LLNG"),
  B_UINT8_TYPE = four_char_code("UBYT"),
  B_UINT16_TYPE = four_char_code("USHT"),
  B_UINT32_TYPE = four_char_code("ULNG"),
  B_UINT64_TYPE = four_char_code("ULLG"),
  B_MESSAGE_TYPE = four_char_code("MSGG"),
  B_MESSENGER_TYPE = four_char_code("MSNG"),
  B_MIME_TYPE = four_char_code("MIME"),
  B_MIME_STRING_TYPE = four_char_code("MIMS"),
  B_MONOCHROME_1_BIT_TYPE = four_char_code("MNOB"),
  B_OFF_T_TYPE = four_char_code("OFFT"),
  B_PATTERN_TYPE = four_char_code("PATN"),
  B_POINTER_TYPE = four_char_code("PNTR"),
  B_POINT_TYPE = four_char_code("BPNT"),
  B_RAW_TYPE = four_char_code("RAWT"),
  B_RECT_TYPE = four_char_code("RECT"),
  B_REF_TYPE = four_char_code("RREF"),
  B_RGB_COLOR_TYPE = four_char_code("RGBC"),
  B_SIZE_T_TYPE = four_char_code("SIZT"),
  B_SSIZE_T_TYPE = four_char_code("SSZT"),
  B_STRING_TYPE = four_char_code("CSTR"),
  B_TIME_TYPE = four_char_code("TIME"),
  B_VECTOR_ICON_TYPE = four_char_code("VICN"),
};
