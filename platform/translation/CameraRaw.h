#pragma once

// Which camera's raw file a stream is, from its content: shared by the
// RAW translator, the TIFF translator (a raw file in TIFF form is not
// its) and the roster's test of whether to load the RAW module.

#include "platform/support/BDataIO.h"

namespace camera_raw {

// The families of raw files, in the order of the RAW translator's input
// formats.
enum Family { kDNG, kCanon, kCanonCR3, kCanonCRW, kNikon, kSony, kOlympus, kPanasonic, kPentax, kFuji, kMinolta,
              kSigma, kSamsung, kOtherMaker };

// The family of the raw file whose first bytes (n of them) are head, or
// -1. source, when not null, is the stream at the position where those
// bytes begin; a TIFF directory beyond them is read from it.
int RawFamily(BPositionIO* source, const uint8* head, size_t n);

}  // namespace camera_raw
