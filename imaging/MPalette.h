#pragma once

// MPalette: a 256-colour palette plus its inverse table, which maps any
// 24-bit colour to the nearest palette index with one array read (the cell is
// the colour's top five bits per component, see Mr_InverseCell).
//
// The inverse table is built by an exhaustive search: every palette colour is
// measured against the centre of every one of the 32768 cells (8.4 million
// squared distances), with additions only. A cell goes to the lowest index
// among equally near colours, so a duplicate colour never wins over its first
// occurrence.
//
// The palette is an Mt_palette (public base), so an MPalette* can be handed to
// every routine that takes an Mt_palette*. It owns both arrays.
//
// GetSystemPalette gives the one shared palette of the screen's colours,
// built with its inverse table on first use. That first use is not guarded:
// the application makes it on the main thread before any other thread runs.

#include "imaging/Mt_palette.h"

// The built-in 256-colour palette that InitializeGeneric loads.
extern const uint32 gGenericPal[256];

class MPalette : public Mt_palette {
 public:
  MPalette() = default;
  ~MPalette();
  MPalette(const MPalette&) = delete;
  MPalette& operator=(const MPalette&) = delete;

  void FreeMe();

  // Load the screen's colours (system_colors) or the built-in ones, then
  // FinishInitialize. Return IsValid().
  bool Initialize(bool buildInverse);
  bool InitializeGeneric(bool buildInverse);
  void FinishInitialize(bool buildInverse);

  bool IsValid() const { return count != 0; }
  Mt_palette* GetPalette() { return this; }
  bool FillPalette(Mt_palette* out) const;
  unsigned char IndexFromColor(unsigned char r, unsigned char g, unsigned char b) const;

  static MPalette* GetSystemPalette();

 private:
  bool AllocateColors();

  static MPalette gSysPalette;
  static bool gSysPaletteReady;
};
