#pragma once

// Colour management for the picture readers, over Little CMS: a decoded
// picture whose numbers are in some other colour space (an embedded ICC
// profile, or primaries and a transfer function as HEIF and JPEG XL
// record them) is converted into sRGB, the space everything on screen is
// taken to be in. Pictures without colour information are left alone.
//
// Conversions use the perceptual intent. The converter for a profile is
// built once and kept (a few of the latest ones), so a show of photographs
// from one camera pays for it once. A profile sRGB in all but name is
// recognised and costs nothing further. RGB profiles made of a matrix and
// tone curves (nearly all of them: Adobe RGB, Display P3, ProPhoto, camera
// profiles) go through a fast table kernel that is checked against Little
// CMS itself when the converter is built; other profiles go through Little
// CMS. Large pictures are converted on several threads.
//
// A damaged profile, or one for another kind of colour space than the
// samples are in, is ignored: the picture still shows, unconverted.

#include "platform/interface/BBitmap.h"

namespace color_management {

// Converts a B_RGB32/B_RGBA32 bitmap whose colour samples are in the space
// an RGB or grey ICC profile describes into sRGB, in place; alpha stays.
// False, the bitmap untouched, when the profile is unusable.
bool ToSRGB(BBitmap* bitmap, const uint8* icc, size_t size);

// Turns a bitmap whose 4-byte pixels hold C, M, Y, K samples (inverted, as
// Adobe writes them, when inverted) into opaque sRGB pixels, in place:
// through the CMYK profile when one is given and usable, else by the
// plain formula other viewers use.
void CMYKToSRGB(BBitmap* bitmap, bool inverted, const uint8* icc, size_t size);

// Transfer functions of coded pictures (ITU-T H.273 names).
enum class Transfer {
  kSRGB,     // sRGB, and the BT.709 family that displays show as sRGB
  kLinear,
  kGamma22,
  kGamma28,
  kPQ,       // SMPTE ST 2084, HDR
  kHLG,      // ARIB STD-B67, HDR
};

// A colour space given by its primaries and white point (CIE xy) and its
// transfer function.
struct Primaries {
  double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

inline constexpr Primaries kBT709Primaries = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

inline constexpr Primaries kBT2020Primaries = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};

// Converts a B_RGB32/B_RGBA32 bitmap in that colour space into sRGB, in
// place; alpha stays. For the SDR transfer functions; false, the bitmap
// untouched, for an HDR one or unusable primaries.
bool PrimariesToSRGB(BBitmap* bitmap, const Primaries& primaries, Transfer transfer);

// Tone-maps an HDR picture (PQ or HLG) into a B_RGB32/B_RGBA32 bitmap of
// its size: rows of red, green, blue (and alpha, when the bitmap has it)
// samples from 0 to top, rowSamples apart. Light is taken as displayed on
// a 1000-nit screen, highlights above SDR white (203 nits) rolled off as
// BT.2390 does, then the colours brought into sRGB's gamut. False for an
// SDR transfer function or unusable primaries.
bool ToneMapToSRGB(const uint16* samples, size_t rowSamples, uint32 top, const Primaries& primaries,
                   Transfer transfer, BBitmap* bitmap);

// How many converters are built and kept; for the tests.
size_t ConvertersBuilt();

}  // namespace color_management
