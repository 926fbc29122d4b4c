#pragma once

// Hostile pictures within the pixel bound, made on the spot so that the
// repository holds none of their bulk: files that are small, or whose
// pictures are small, but that cost a careless decoder minutes or
// gigabytes. Shared by the translation tests and the fuzzer's seed writer.

#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/TranslationTestSupport.h"

namespace picture_bombs {

inline void PutBE32(uint8* p, uint32 x) {
  p[0] = uint8(x >> 24), p[1] = uint8(x >> 16), p[2] = uint8(x >> 8), p[3] = uint8(x);
}

inline uint32 ChunkCRC(const uint8* p, size_t n) { return uint32(crc32(0, p, uInt(n))); }

// A 64 x 64 PNG carrying count zTXt chunks before its pixels, each of which
// inflates to inflated bytes of text.
inline std::vector<uint8> PNGWithTextChunks(int count, size_t inflated) {
  std::unique_ptr<BBitmap> picture(translation_test::MakePicture(64, 64, false));
  std::vector<uint8> png = translation_test::Encode(picture.get(), B_PNG_FORMAT);
  std::vector<uint8> text(inflated, 'a');
  uLongf packedSize = compressBound(uLong(text.size()));
  std::vector<uint8> packed(packedSize);
  compress2(packed.data(), &packedSize, text.data(), uLong(text.size()), 9);
  packed.resize(packedSize);
  // Type, keyword, its terminator, the compression method, the text.
  std::vector<uint8> chunk(4 + 8 + 4 + packed.size() + 4);
  PutBE32(chunk.data(), uint32(chunk.size() - 12));
  std::memcpy(&chunk[4], "zTXtComment\0\0", 13);
  std::memcpy(&chunk[17], packed.data(), packed.size());
  PutBE32(&chunk[chunk.size() - 4], ChunkCRC(&chunk[4], chunk.size() - 8));
  // After the signature (8) and IHDR (25).
  std::vector<uint8> out(png.begin(), png.begin() + 33);
  for (int i = 0; i < count; i++)
    out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// A 1 x 1 RLE8 BMP whose single row carries runBytes bytes of runs of 255
// pixels, all past its right edge but the first.
inline std::vector<uint8> BMPWithEndlessRuns(size_t runBytes) {
  std::vector<uint8> f(14 + 40 + 4, 0);
  f[0] = 'B', f[1] = 'M';
  f[10] = uint8(f.size());
  f[14] = 40;
  f[18] = 1;  // width
  f[22] = 1;  // height
  f[26] = 1;  // planes
  f[28] = 8;  // bits per pixel
  f[30] = 1;  // RLE8
  f[46] = 1;  // colours used
  f[54 + 2] = 255;  // red
  f.reserve(f.size() + runBytes + 2);
  for (size_t i = 0; i + 1 < runBytes; i += 2) {
    f.push_back(255);
    f.push_back(0);
  }
  f.push_back(0);
  f.push_back(1);  // end of picture
  return f;
}

// An animated WebP of a single 1 x 1 frame on a width x height canvas: a
// file of a hundred bytes whose canvas may be gigabytes.
inline std::vector<uint8> AnimatedWebPCanvas(int width, int height) {
  const uint8 pixel[4] = {0, 0, 255, 255};
  uint8_t* frame = nullptr;
  size_t frameSize = WebPEncodeLosslessBGRA(pixel, 1, 1, 4, &frame);
  WebPMux* mux = WebPMuxNew();
  WebPMuxFrameInfo info{};
  info.bitstream = {frame, frameSize};
  info.duration = 100;
  info.id = WEBP_CHUNK_ANMF;
  info.dispose_method = WEBP_MUX_DISPOSE_NONE;
  info.blend_method = WEBP_MUX_NO_BLEND;
  WebPMuxPushFrame(mux, &info, 1);
  WebPMuxAnimParams params{0, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, width, height);
  WebPData out;
  WebPDataInit(&out);
  std::vector<uint8> file;
  if (WebPMuxAssemble(mux, &out) == WEBP_MUX_OK)
    file.assign(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  WebPFree(frame);
  return file;
}

// The first directory of a little-endian TIFF file claiming a width x
// height, 8-bit RGB picture in one uncompressed strip that starts at 4096;
// nothing of the strip itself.
inline std::vector<uint8> TIFFHeader(uint32 width, uint32 height) {
  struct Entry {
    uint16 tag, type;
    uint32 value;
  };
  const uint32 kShort = 3, kLong = 4;
  const Entry entries[] = {
    {256, kLong, width},   {257, kLong, height},  {258, kShort, 8},    {259, kShort, 1},
    {262, kShort, 2},      {273, kLong, 4096},    {277, kShort, 3},    {278, kLong, height},
    {279, kLong, 0xfffffff0u},
  };
  std::vector<uint8> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto le = [&f](uint32 x, int bytes) {
    for (int i = 0; i < bytes; i++)
      f.push_back(uint8(x >> (8 * i)));
  };
  le(uint32(std::size(entries)), 2);
  for (const Entry& e : entries) {
    le(e.tag, 2);
    le(e.type, 2);
    le(1, 4);
    le(e.value, 4);  // a short lies in the first two bytes, the rest zero
  }
  le(0, 4);  // no further directory
  return f;
}

// A small HEIF picture of ours whose recorded size (every ispe property)
// says width x height.
inline std::vector<uint8> HEIFWithSize(uint32 width, uint32 height) {
  std::unique_ptr<BBitmap> picture(translation_test::MakePicture(8, 8, false));
  std::vector<uint8> f = translation_test::Encode(picture.get(), B_HEIF_FORMAT);
  for (size_t i = 4; i + 16 <= f.size(); i++)
    if (std::memcmp(&f[i], "ispe", 4) == 0) {
      PutBE32(&f[i + 8], width);
      PutBE32(&f[i + 12], height);
    }
  return f;
}

// The start of a bare JPEG XL codestream: its signature and a size header
// of side x side (up to 2^18), image metadata all default. Enough for the
// basic information; no frame follows.
inline std::vector<uint8> JXLHeader(uint32 side) {
  std::vector<uint8> f = {0xff, 0x0a};
  uint32 bits = 0, count = 0;
  auto put = [&](uint32 value, uint32 n) {
    for (uint32 i = 0; i < n; i++) {
      bits |= ((value >> i) & 1) << count;
      if (++count == 8) {
        f.push_back(uint8(bits));
        bits = count = 0;
      }
    }
  };
  put(0, 1);  // not a small size
  put(2, 2);  // the height in 18 bits
  put(side - 1, 18);
  put(1, 3);  // width from the height, 1:1
  put(1, 1);  // metadata all default
  if (count > 0)
    put(0, 8 - count);
  return f;
}

}  // namespace picture_bombs
