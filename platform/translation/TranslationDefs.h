#pragma once

// Types shared by the translator roster, its translators and callers.
//
// A translator turns a stream in one format into a stream in another; for
// pictures the common ground is B_TRANSLATOR_BITMAP, the bitmap-stream
// layout that BBitmapStream speaks. Each translator lists the formats it
// reads and writes as translation_format records; Identify describes a
// given stream as a translator_info.

#include "platform/support/SupportDefs.h"
#include "platform/support/TypeConstants.h"

typedef uint32 translator_id;

// Format groups and the common bitmap format.
enum : uint32 {
  B_TRANSLATOR_ANY_TYPE = 0,
  B_TRANSLATOR_BITMAP = four_char_code("bits"),
  B_TRANSLATOR_PICTURE = four_char_code("pict"),
  B_TRANSLATOR_TEXT = four_char_code("TEXT"),
};

// Type codes of the picture file formats our translators speak.
enum : uint32 {
  B_JPEG_FORMAT = four_char_code("JPEG"),
  B_PNG_FORMAT = four_char_code("PNG "),
  B_GIF_FORMAT = four_char_code("GIF "),
  B_WEBP_FORMAT = four_char_code("WEBP"),
  B_TIFF_FORMAT = four_char_code("TIFF"),
  B_HEIF_FORMAT = four_char_code("HEIF"),
  B_AVIF_FORMAT = four_char_code("AVIF"),
  B_JPEG_XL_FORMAT = four_char_code("JXL "),
  B_BMP_FORMAT = four_char_code("BMP "),
  B_PBM_FORMAT = four_char_code("PBM "),
  B_PGM_FORMAT = four_char_code("PGM "),
  B_PPM_FORMAT = four_char_code("PPM "),
  B_PAM_FORMAT = four_char_code("PAM "),
  B_TGA_FORMAT = four_char_code("TGA "),
  B_ICO_FORMAT = four_char_code("ICO "),
  B_CUR_FORMAT = four_char_code("CUR "),
  B_XPM_FORMAT = four_char_code("XPM "),
  B_XBM_FORMAT = four_char_code("XBM "),
  B_QOI_FORMAT = four_char_code("QOI "),
  B_FARBFELD_FORMAT = four_char_code("FARB"),
  B_JP2_FORMAT = four_char_code("JP2 "),
  B_J2K_FORMAT = four_char_code("J2K "),
  B_SVG_FORMAT = four_char_code("SVG "),
  B_RAW_FORMAT = four_char_code("RAW "),
};

inline constexpr int32 B_MIME_STRING_LENGTH = 251;

// One format a translator reads or writes. quality says how well the
// translator keeps this format's information (0..1), capability how much
// of the format it understands (0..1).
struct translation_format {
  uint32 type;
  uint32 group;
  float quality;
  float capability;
  char MIME[B_MIME_STRING_LENGTH];
  char name[B_MIME_STRING_LENGTH];
};

// What Identify found: the stream's format and the translator that reads it.
struct translator_info {
  uint32 type;
  translator_id translator;
  uint32 group;
  float quality;
  float capability;
  char name[B_MIME_STRING_LENGTH];
  char MIME[B_MIME_STRING_LENGTH];
};
