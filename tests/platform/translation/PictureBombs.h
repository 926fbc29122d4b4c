#pragma once

// Hostile pictures within the pixel bound, made on the spot so that the
// repository holds none of their bulk: files that are small, or whose
// pictures are small, but that cost a careless decoder minutes or
// gigabytes. Shared by the translation tests and the fuzzer's seed writer.

#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstring>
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

}  // namespace picture_bombs
