// make_app_resources OUTPUT_FOLDER
//
// Draws the program's icons and writes what the build attaches to the
// executable and installs for the desktop:
//   zivezerez.rsrc   the executable's resources (BAppFileInfo): signature,
//                    single launch, version 1.0, the supported playlist type
//                    and the colour-mapped 32 x 32 and 16 x 16 icons of the
//                    application and of the playlist type
//   colour-mapped/<name>-<n>.png
//                    the colour-mapped icons as PNG, to be looked at
//   icons/<n>x<n>/apps/zivezerez.png and
//   icons/<n>x<n>/mimetypes/<playlist type>.png
//                    the same pictures for the hicolor icon theme, with
//                    their transparency, at 16, 32, 48, 128 and 256 pixels
//
// The pictures are shapes in a unit square, rendered at each size with
// 8 x 8 samples per pixel; the colour-mapped icons are those renderings laid
// on white and mapped to the nearest colour of the system's colour map.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "platform/app/AppDefs.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/SystemColors.h"
#include "platform/storage/BAppFileInfo.h"
#include "platform/storage/BResources.h"
#include "platform/storage/IconData.h"

namespace {

struct Colour {
  float r, g, b, a;
};

Colour Rgb(int r, int g, int b, float a = 1)
{
  return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

Colour Mix(Colour a, Colour b, float t)
{
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A shape: whether a point of the unit square lies inside, and its colour
// there. Shapes are painted in order, each over the ones before.
struct Shape {
  std::function<bool(float, float)> inside;
  std::function<Colour(float, float)> colour;
};

std::function<Colour(float, float)> Flat(Colour c)
{
  return [c](float, float) { return c; };
}

std::function<bool(float, float)> RoundRect(float left, float top, float right, float bottom, float radius)
{
  return [=](float x, float y) {
    if (x < left || x > right || y < top || y > bottom)
      return false;
    float cx = std::clamp(x, left + radius, right - radius);
    float cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

std::function<bool(float, float)> Rect(float left, float top, float right, float bottom)
{
  return RoundRect(left, top, right, bottom, 0);
}

std::function<bool(float, float)> Ellipse(float cx, float cy, float rx, float ry)
{
  return [=](float x, float y) {
    float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
  };
}

// A convex polygon, corners in clockwise order (y grows downwards).
std::function<bool(float, float)> Polygon(std::vector<std::pair<float, float>> corners)
{
  return [corners](float x, float y) {
    for (size_t i = 0; i < corners.size(); ++i) {
      auto [x0, y0] = corners[i];
      auto [x1, y1] = corners[(i + 1) % corners.size()];
      if ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) < 0)
        return false;
    }
    return true;
  };
}

std::function<bool(float, float)> Clip(std::function<bool(float, float)> shape,
                                       std::function<bool(float, float)> clip)
{
  return [=](float x, float y) { return clip(x, y) && shape(x, y); };
}

// A small landscape: sky, sun and two hills inside the given box. Both
// icons show it, the application's large, the playlist's as thumbnails.
void Landscape(std::vector<Shape>* shapes, float left, float top, float right, float bottom, bool sun)
{
  float w = right - left, h = bottom - top;
  auto box = Rect(left, top, right, bottom);
  Colour skyTop = Rgb(40, 110, 230), skyLow = Rgb(150, 205, 255);
  shapes->push_back({box, [=](float, float y) { return Mix(skyTop, skyLow, (y - top) / h); }});
  if (sun)
    shapes->push_back({Ellipse(left + w * 0.72f, top + h * 0.30f, w * 0.13f, w * 0.13f), Flat(Rgb(255, 210, 40))});
  shapes->push_back({Clip(Ellipse(left + w * 0.80f, top + h * 1.05f, w * 0.55f, h * 0.50f), box),
                     Flat(Rgb(20, 110, 50))});
  shapes->push_back({Clip(Ellipse(left + w * 0.22f, top + h * 1.10f, w * 0.62f, h * 0.55f), box),
                     Flat(Rgb(60, 170, 60))});
}

// The application: a framed slide with a play button in its corner.
std::vector<Shape> AppIcon()
{
  std::vector<Shape> shapes;
  shapes.push_back({RoundRect(0.02f, 0.10f, 0.98f, 0.86f, 0.08f), Flat(Rgb(45, 45, 60))});
  Landscape(&shapes, 0.10f, 0.18f, 0.90f, 0.78f, true);
  // The play button: a red disc with a white rim and a white triangle.
  shapes.push_back({Ellipse(0.76f, 0.76f, 0.22f, 0.22f), Flat(Rgb(255, 255, 255))});
  shapes.push_back({Ellipse(0.76f, 0.76f, 0.18f, 0.18f), Flat(Rgb(210, 40, 40))});
  shapes.push_back({Polygon({{0.70f, 0.66f}, {0.87f, 0.76f}, {0.70f, 0.86f}}), Flat(Rgb(255, 255, 255))});
  return shapes;
}

// The playlist: a sheet with a folded corner listing three pictures, each
// a thumbnail and a line of text.
std::vector<Shape> ListIcon()
{
  std::vector<Shape> shapes;
  Colour ink = Rgb(90, 90, 100);
  shapes.push_back({Polygon({{0.10f, 0.02f}, {0.66f, 0.02f}, {0.90f, 0.26f}, {0.90f, 0.98f}, {0.10f, 0.98f}}),
                    Flat(ink)});
  shapes.push_back({Polygon({{0.14f, 0.06f}, {0.64f, 0.06f}, {0.86f, 0.28f}, {0.86f, 0.94f}, {0.14f, 0.94f}}),
                    Flat(Rgb(255, 255, 255))});
  shapes.push_back({Polygon({{0.66f, 0.02f}, {0.90f, 0.26f}, {0.66f, 0.26f}}), Flat(ink)});
  shapes.push_back({Polygon({{0.70f, 0.12f}, {0.80f, 0.22f}, {0.70f, 0.22f}}), Flat(Rgb(210, 210, 220))});
  for (int row = 0; row < 3; ++row) {
    float top = 0.20f + row * 0.25f;
    Landscape(&shapes, 0.22f, top, 0.46f, top + 0.18f, row == 0);
    shapes.push_back({Rect(0.52f, top + 0.06f, 0.78f, top + 0.12f), Flat(ink)});
  }
  return shapes;
}

// Renders into B_RGBA32 (blue, green, red, alpha in memory), not
// premultiplied.
std::vector<uint8> Render(const std::vector<Shape>& shapes, int size)
{
  constexpr int kSamples = 8;
  std::vector<uint8> pixels(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Premultiplied sum over the samples.
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          float x = (px + (sx + 0.5f) / kSamples) / size;
          float y = (py + (sy + 0.5f) / kSamples) / size;
          float cr = 0, cg = 0, cb = 0, ca = 0;
          for (const Shape& shape : shapes) {
            if (!shape.inside(x, y))
              continue;
            Colour c = shape.colour(x, y);
            cr = c.r * c.a + cr * (1 - c.a);
            cg = c.g * c.a + cg * (1 - c.a);
            cb = c.b * c.a + cb * (1 - c.a);
            ca = c.a + ca * (1 - c.a);
          }
          r += cr, g += cg, b += cb, a += ca;
        }
      }
      constexpr float n = kSamples * kSamples;
      uint8* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
      float alpha = a / n;
      auto channel = [&](float premultiplied) {
        float value = alpha > 0 ? premultiplied / n / alpha : 0;
        return static_cast<uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
      };
      out[0] = channel(b);
      out[1] = channel(g);
      out[2] = channel(r);
      out[3] = static_cast<uint8>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
    }
  }
  return pixels;
}

BBitmap* ToBitmap(const std::vector<uint8>& pixels, int size)
{
  auto* bitmap = new BBitmap(BRect(0, 0, size - 1, size - 1), B_RGBA32);
  for (int y = 0; y < size; ++y)
    std::copy_n(&pixels[static_cast<size_t>(y) * size * 4], size * 4,
                static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow());
  return bitmap;
}

// The colour-mapped icon: laid on white (the map has no clear entry) and
// mapped to the nearest entry.
BBitmap* ToColourMapped(const std::vector<uint8>& pixels, int size)
{
  auto* bitmap = new BBitmap(BRect(0, 0, size - 1, size - 1), B_CMAP8);
  for (int y = 0; y < size; ++y) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
    for (int x = 0; x < size; ++x) {
      const uint8* in = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      auto over = [&](uint8 c) { return static_cast<uint8>((c * in[3] + 255 * (255 - in[3]) + 127) / 255); };
      row[x] = index_for_color(over(in[2]), over(in[1]), over(in[0]));
    }
  }
  return bitmap;
}

bool MakeFolders(const std::string& path)
{
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool WriteFile(const std::string& path, const std::vector<uint8>& bytes)
{
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) {
    fprintf(stderr, "make_app_resources: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && ok;
}

std::string FlatName(std::string type)
{
  std::replace(type.begin(), type.end(), '/', '-');
  return type;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  std::string out = argv[1];

  version_info version = {};
  version.major = gAppVersionMajor;
  version.middle = gAppVersionMiddle;
  version.minor = gAppVersionMinor;
  version.variety = B_APPV_FINAL;
  version.internal = 0;
  snprintf(version.short_info, sizeof(version.short_info), "%s", gAppVersionShort);
  snprintf(version.long_info, sizeof(version.long_info), "%s", gAppVersionLong);
  BMessage types;
  types.AddString("types", gListMimeType);
  std::vector<BResources::Item> items = {
    BAppFileInfo::SignatureResource(gAppSig),
    BAppFileInfo::AppFlagsResource(B_SINGLE_LAUNCH),
    BAppFileInfo::VersionResource(version),
    BAppFileInfo::SupportedTypesResource(types),
  };

  const struct {
    const char* type;       // the type the resource icon is for
    const char* themeKind;  // the icon theme's folder
    std::string themeName;
    std::vector<Shape> shapes;
  } kIcons[] = {
    {gAppSig, "apps", "zivezerez", AppIcon()},
    {gListMimeType, "mimetypes", FlatName(gListMimeType), ListIcon()},
  };
  for (const auto& icon : kIcons) {
    for (int size : {16, 32, 48, 128, 256}) {
      std::vector<uint8> pixels = Render(icon.shapes, size);
      std::vector<uint8> png;
      BBitmap* bitmap = ToBitmap(pixels, size);
      status_t status = encode_icon_png(bitmap, size, &png);
      delete bitmap;
      std::string folder = out + "/icons/" + std::to_string(size) + "x" + std::to_string(size) + "/" + icon.themeKind;
      if (status != B_OK || !MakeFolders(folder) || !WriteFile(folder + "/" + icon.themeName + ".png", png))
        return 1;
      if (size == B_MINI_ICON || size == B_LARGE_ICON) {
        BBitmap* mapped = ToColourMapped(pixels, size);
        std::vector<uint8> mappedPng;
        status = encode_icon_png(mapped, size, &mappedPng);
        delete mapped;
        // Written out too, to be looked at: they are what the platform's
        // own icon views show.
        std::string mappedFolder = out + "/colour-mapped";
        if (status != B_OK || !MakeFolders(mappedFolder)
            || !WriteFile(mappedFolder + "/" + icon.themeName + "-" + std::to_string(size) + ".png", mappedPng))
          return 1;
        items.push_back(BAppFileInfo::IconResource(icon.type, static_cast<icon_size>(size), mappedPng));
      }
    }
  }
  return WriteFile(out + "/zivezerez.rsrc", BResources::BuildArchive(items)) ? 0 : 1;
}
