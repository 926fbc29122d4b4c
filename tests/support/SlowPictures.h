#pragma once

// Pictures that are slow to decode, made small on disk: for tests and
// benchmarks of what a show does meanwhile.
// Written by hand (zlib), so that nothing in them depends on the
// translators' encoders.

#include <zlib.h>

#include <cstdio>
#include <string>

#include "platform/support/SupportDefs.h"

namespace slowpicture {

namespace detail {

inline void PutBigEndian(std::string* out, uint32 v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(bytes, 4);
}

inline void PutChunk(std::string* png, const char* type, const std::string& data) {
  const std::string body = std::string(type, 4) + data;
  PutBigEndian(png, static_cast<uint32>(data.size()));
  *png += body;
  PutBigEndian(png, static_cast<uint32>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
}

inline std::string Deflate(const std::string& data) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 9) != Z_OK)
    return std::string();
  out.resize(length);
  return out;
}

}  // namespace detail

// A large grey PNG (width x height, 8-bit RGB) that also carries
// textChunks compressed text chunks of 64 MB each before its pixels, about
// 64 KB apiece on disk: slow for its pixels alone, and much slower for a
// decoder that inflates its text. Returns whether it was written.
inline bool WriteSlowPng(const std::string& path, int32 width, int32 height, int textChunks) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  detail::PutBigEndian(&header, static_cast<uint32>(width));
  detail::PutBigEndian(&header, static_cast<uint32>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  detail::PutChunk(&png, "IHDR", header);
  const std::string text = detail::Deflate(std::string(64 << 20, 'a'));
  for (int i = 0; i < textChunks; i++)
    detail::PutChunk(&png, "zTXt", std::string("Comment\0\0", 9) + text);
  std::string row(1 + static_cast<size_t>(width) * 3, '\x60');
  row[0] = 0;  // no filter
  std::string rows;
  rows.reserve(row.size() * static_cast<size_t>(height));
  for (int32 y = 0; y < height; y++)
    rows += row;
  detail::PutChunk(&png, "IDAT", detail::Deflate(rows));
  detail::PutChunk(&png, "IEND", "");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace slowpicture
