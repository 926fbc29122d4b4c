#pragma once

// MImage: the toolkit's image object. It owns a platform bitmap (or, for a
// raw image, a plain heap buffer) and keeps beside it an Mt_image descriptor
// of the pixels with a table of row pointers, which every Mr_ routine takes.
//
// The image is valid exactly when the descriptor's bits are not null. Every
// initialiser first releases what the image held (so a failed one leaves it
// invalid), except that creating an image of the very shape it already has
// keeps the existing bitmap, view and pixels untouched.
//
// Pixel size and colour space: 1 = B_CMAP8, 2 = B_RGB15, 4 = B_RGB32. An
// adopted bitmap in B_RGB32 or B_RGBA32 (the same memory layout) has pixel
// size 4, B_RGB15 2, every other space 1.
//
// An image made by InitializeWithView has a view attached to its bitmap;
// drawing through it is bracketed by Lock and Unlock (Unlock first flushes
// the drawing, so the pixels are complete for another thread). The object
// itself has no lock and is used by one thread at a time.
//
// Sizes are bounded like bitmaps: more than 2^28 pixels is refused before
// anything is allocated.

#include "imaging/Mt_image.h"

class BBitmap;
class BView;
class MPalette;

class MImage {
 public:
  MImage() = default;
  virtual ~MImage();
  MImage(const MImage&) = delete;
  MImage& operator=(const MImage&) = delete;

  void Free();
  // Hands the bitmap (with its view, if any) to the caller; the image is
  // then invalid. Null when there was no bitmap.
  BBitmap* DetatchBitmap();

  // An empty bitmap image; pixels are not initialised.
  bool Initialize(long width, long height, long pixelBytes);
  // As above, with a drawing view covering the bitmap attached to it.
  bool InitializeWithView(long width, long height, long pixelBytes);
  // Decodes a picture file through the translators; pixel sizes 1 and 2
  // reduce the 32-bit decode (dithered to the system palette for 1).
  bool Initialize(const char* path, long pixelBytes);
  // Adopts the bitmap (the image owns it from now on, even on failure).
  bool Initialize(BBitmap* bitmap);
  // Creates by size, then copies rows of width * pixelBytes bytes, each
  // rounded up to an even length, from data.
  bool Initialize(long width, long height, long pixelBytes, const void* data);
  // An image in a plain heap buffer, rows padded to 4 bytes; no bitmap.
  bool InitRaw(long width, long height, long pixelBytes);

  // Fills every pixel with one colour (a palette index for 1-byte pixels:
  // the palette's nearest, or 0 without palette; alpha 0 for 4-byte ones).
  void Clear(unsigned char r, unsigned char g, unsigned char b, MPalette* palette);
  // Sets the alpha byte of every pixel of a 4-byte image.
  void MakeTransparent(unsigned char a);

  bool IsValid() const { return fImage.bits != nullptr; }
  Mt_image* GetImage() { return &fImage; }
  bool FillImage(Mt_image* out) const;
  long GetWidth() const { return IsValid() ? fImage.width : -1; }
  long GetHeight() const { return IsValid() ? fImage.height : -1; }
  long GetPixelBytes() const { return IsValid() ? fImage.pixelBytes : -1; }
  long GetRowBytes() const { return IsValid() ? fImage.rowBytes : -1; }
  void* GetBits() const { return fImage.bits; }
  BBitmap* GetBitmap() const { return fBitmap; }
  BView* GetView() const { return fView; }

  void Lock();
  void Unlock();
  void Sync();

 private:
  void Release();
  bool SameShape(long width, long height, long pixelBytes) const;
  bool CreateBitmap(long width, long height, long pixelBytes, bool withView);
  bool BuildRowTable();

  BBitmap* fBitmap = nullptr;
  BView* fView = nullptr;
  uint8* fRawBuffer = nullptr;
  Mt_image fImage;
};
