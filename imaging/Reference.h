#pragma once

// Plain, obviously correct versions of the optimised pixel routines. They
// follow the rules word for word (multiplications, per-pixel bounds tests,
// whole-image buffers) and exist so that the tests can check the fast
// routines against them on random images. Too slow for real use.

#include "imaging/Mt_filterKernel.h"
#include "imaging/Mt_image.h"
#include "imaging/Mt_palette.h"

namespace reference {

// Nearest palette index of every 15-bit cell's centre colour; lowest index on
// a tie.
void BuildInverse(const uint32* colors, uint8* inverse);

void Reduce32To16(bool dither, const Mt_image* source, Mt_image* destination);
void Reduce32To8(bool dither, const Mt_image* source, Mt_image* destination,
                 const Mt_palette* palette);
void DrawImage(const Mt_image* source, Mt_image* destination, long x, long y, long width,
               long height, bool blend, bool addAlpha, bool smooth);
// Source and destination must not be the same image.
void FilterImage(const Mt_image* source, Mt_image* destination, const Mt_filterKernel* kernel,
                 bool filterColor, bool filterAlpha);

}  // namespace reference
