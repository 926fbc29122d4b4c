#pragma once

// Picture orientation as cameras record it: the EXIF (TIFF) orientation
// values 1-8, read from an EXIF block wherever a format keeps one, and
// applied to a decoded bitmap.
//
//   1 as stored          2 mirrored left-right   3 turned 180°     4 mirrored top-bottom
//   5 mirrored along the top-left diagonal       6 turned 90° clockwise
//   7 mirrored along the top-right diagonal      8 turned 90° anticlockwise

#include "platform/interface/BBitmap.h"

namespace orientation {

// The orientation recorded in the first IFD of an EXIF block that starts
// at its TIFF header ("II*\0" or "MM\0*"); 1 when there is none or the
// block is damaged.
int FromTIFFHeader(const uint8* tiff, size_t size);

// The same for an EXIF block that may start with the "Exif\0\0" prefix
// (JPEG's APP1, WebP's and HEIF's Exif data, which sometimes keep it) or
// with a 4-byte offset to the TIFF header (HEIF's Exif item).
int FromExif(const uint8* exif, size_t size);

// Turns *bitmap as orientation says. Orientations 2-4 work in place; 5-8
// swap the sides and replace *bitmap by a turned copy (the old one is
// deleted). 1 and unknown values leave it. B_NO_MEMORY, with *bitmap left
// as it was, when the copy cannot be made.
status_t Apply(BBitmap** bitmap, int orientation);

}  // namespace orientation
