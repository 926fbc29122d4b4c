/*
 * Converts square icons between PNG bytes and bitmaps through libpng's simplified interface. Both
 * directions check the bitmap first and pass through a packed buffer of four bytes a pixel, so the
 * bitmap's row stride and colour space matter only in the copying loops. Colour-mapped pixels are
 * translated through the system colour map each way.
 */
#include "platform/storage/IconData.h"

#include <cstring>
#include <png.h>

#include "platform/interface/BBitmap.h"
#include "platform/interface/SystemColors.h"

static bool icon_fits(const BBitmap* icon, int32 size)
{
  if (icon == nullptr || icon->InitCheck() != B_OK || icon->Width() != size || icon->Height() != size)
    return false;
  color_space space = icon->ColorSpace();
  return space == B_RGBA32 || space == B_RGB32 || space == B_CMAP8;
}

// The map's own entry when the colour is one exactly, so a colour-mapped
// icon comes back with the indices it was stored with; else the nearest.
static uint8 index_of(const color_map* colors, uint8 r, uint8 g, uint8 b)
{
  for (int i = 0; i < 256; ++i) {
    const rgb_color& c = colors->color_list[i];
    if (c.red == r && c.green == g && c.blue == b)
      return static_cast<uint8>(i);
  }
  return index_for_color(r, g, b);
}

status_t encode_icon_png(const BBitmap* icon, int32 size, std::vector<uint8>* png)
{
  // The bound of 1024 keeps the pixel buffer at 4 MiB or less.
  if (png == nullptr || size <= 0 || size > 1024 || !icon_fits(icon, size))
    return B_BAD_VALUE;
  // Rows of blue, green, red, alpha: the B_RGBA32 layout.
  std::vector<uint8> pixels(static_cast<size_t>(size) * size * 4);
  const uint8* bits = static_cast<const uint8*>(icon->Bits());
  const color_map* colors = system_colors();
  for (int32 y = 0; y < size; ++y) {
    // The bitmap's rows may be padded, so they are stepped by BytesPerRow, while the packed output
    // steps by size * 4.
    const uint8* row = bits + static_cast<size_t>(y) * icon->BytesPerRow();
    uint8* out = pixels.data() + static_cast<size_t>(y) * size * 4;
    for (int32 x = 0; x < size; ++x, out += 4) {
      switch (icon->ColorSpace()) {
        case B_CMAP8: {
          rgb_color c = colors->color_list[row[x]];
          out[0] = c.blue;
          out[1] = c.green;
          out[2] = c.red;
          out[3] = 255;
          break;
        }
        case B_RGB32:
          // The fourth byte of B_RGB32 is not taken as alpha; the pixel is written opaque.
          memcpy(out, row + x * 4, 3);
          out[3] = 255;
          break;
        default:
          memcpy(out, row + x * 4, 4);
      }
    }
  }

  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t length = 0;
  // With no memory given, this call only works out the length; the second call writes, and length
  // then holds the bytes really used.
  if (!png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr))
    return B_ERROR;
  png->assign(length, 0);
  if (!png_image_write_to_memory(&image, png->data(), &length, 0, pixels.data(), 0, nullptr)) {
    png->clear();
    return B_ERROR;
  }
  png->resize(length);
  return B_OK;
}

status_t decode_icon_png(const void* data, size_t length, int32 size, BBitmap* icon)
{
  if (data == nullptr || size <= 0 || size > 1024 || !icon_fits(icon, size))
    return B_BAD_VALUE;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, length))
    return B_BAD_DATA;
  if (image.width != static_cast<png_uint_32>(size) || image.height != static_cast<png_uint_32>(size)) {
    // Reading the header leaves libpng state in image, which must be freed when the read is not
    // finished.
    png_image_free(&image);
    return B_BAD_DATA;
  }
  // Set after the header is read, since that step fills in the file's own format. PNG_IMAGE_SIZE
  // then counts four bytes a pixel: 4096 for a 32 x 32 icon.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return B_BAD_DATA;
  }

  // The icon is first written here, after the whole picture has decoded, so a failed decode leaves
  // it unchanged.
  uint8* bits = static_cast<uint8*>(icon->Bits());
  const color_map* colors = system_colors();
  for (int32 y = 0; y < size; ++y) {
    uint8* row = bits + static_cast<size_t>(y) * icon->BytesPerRow();
    const uint8* in = pixels.data() + static_cast<size_t>(y) * size * 4;
    for (int32 x = 0; x < size; ++x, in += 4) {
      switch (icon->ColorSpace()) {
        case B_CMAP8: {
          // Laid on white: the map has no transparent entry.
          auto over = [&](uint8 c) { return static_cast<uint8>((c * in[3] + 255 * (255 - in[3]) + 127) / 255); };
          // Adding 127 rounds to the nearest value: black at alpha 128 gives (255 * 127 + 127) /
          // 255 = 127, and alpha 0 gives 255. The arguments run backwards because the buffer holds
          // blue first.
          row[x] = index_of(colors, over(in[2]), over(in[1]), over(in[0]));
          break;
        }
        case B_RGB32:
          memcpy(row + x * 4, in, 3);
          row[x * 4 + 3] = 255;
          break;
        default:
          memcpy(row + x * 4, in, 4);
      }
    }
  }
  return B_OK;
}
