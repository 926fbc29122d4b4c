#pragma once

// JPEG files written with libjpeg for the tests: every sampling factor,
// coding and colour space it writes, and an embedded ICC profile.

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/support/SupportDefs.h"

namespace translation_test {

struct JPEGOptions {
  const char* name;
  int hLuma = 2, vLuma = 2;  // luma sampling factors; chroma stays 1 x 1
  bool arithmetic = false;
  bool progressive = false;
  int restartRows = 0;
  J_COLOR_SPACE stored = JCS_YCbCr;  // JCS_GRAYSCALE, JCS_YCbCr, JCS_CMYK or JCS_YCCK
  bool adobe = true;                 // CMYK: write the Adobe marker (inverted samples)
};

// A picture of w x h with soft gradients and hard edges: every sample
// value of a component in turn, so a wrong upsampling shows.
inline std::vector<uint8> Samples(int w, int h, int components) {
  std::vector<uint8> v(size_t(w) * h * components);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < components; c++) {
        int value = c == 0 ? x * 255 / (w - 1) : c == 1 ? y * 255 / (h - 1) : ((x / 8 + y / 8) % 2) * 200 + c * 10;
        v[(size_t(y) * w + x) * components + c] = uint8(value);
      }
  return v;
}

// Writes the picture Samples gives, or the samples given (RGB, grey or
// CMYK as the options say), with an ICC profile when one is given.
inline std::vector<uint8> WriteJPEG(const JPEGOptions& o, int w, int h, std::vector<uint8> samples = {},
                                    const std::vector<uint8>& icc = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  bool fourInk = o.stored == JCS_CMYK || o.stored == JCS_YCCK;
  c.input_components = o.stored == JCS_GRAYSCALE ? 1 : fourInk ? 4 : 3;
  c.in_color_space = o.stored == JCS_GRAYSCALE ? JCS_GRAYSCALE : fourInk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, o.stored);
  jpeg_set_quality(&c, 90, TRUE);
  c.comp_info[0].h_samp_factor = o.hLuma;
  c.comp_info[0].v_samp_factor = o.vLuma;
  c.arith_code = o.arithmetic;
  c.restart_in_rows = o.restartRows;
  if (fourInk && !o.adobe)
    c.write_Adobe_marker = FALSE;
  if (o.progressive)
    jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (!icc.empty())
    jpeg_write_icc_profile(&c, icc.data(), unsigned(icc.size()));
  if (samples.empty())
    samples = Samples(w, h, c.input_components);
  for (int y = 0; y < h; y++) {
    JSAMPROW row = &samples[size_t(y) * w * c.input_components];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8> file(out, out + outSize);
  std::free(out);
  return file;
}

}  // namespace translation_test
