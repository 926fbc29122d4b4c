/*
 * Converts one colour at a time by way of fractions from 0 to 1, rounding back to bytes only at
 * the end. Hue is handled as a position from 0 to 6 around the colour circle, one unit per sector,
 * in both directions.
 */
#include "imaging/ColorConversion.h"

#include <cmath>

namespace {

// Nearest integer, halves away from zero, clamped to a byte.
inline unsigned char ToByte(double v)
{
  const double rounded = std::round(v);
  return (unsigned char)(rounded < 0.0 ? 0.0 : (rounded > 255.0 ? 255.0 : rounded));
}

}  // namespace

void Mr_RGB_to_HSV(unsigned char r, unsigned char g, unsigned char b, unsigned char* hue,
                   unsigned char* saturation, unsigned char* lightness)
{
  const double R = r / 255.0;
  const double G = g / 255.0;
  const double B = b / 255.0;
  const double MAX = std::fmax(R, std::fmax(G, B));
  const double MIN = std::fmin(R, std::fmin(G, B));
  const double L = (MAX + MIN) / 2.0;
  if (L == 0.0) {
    *saturation = 0;
    *lightness = 0;
    return;
  }
  const double delta = MAX - MIN;
  if (delta == 0.0) {
    *saturation = 0;
    *lightness = r;
    return;
  }
  // The divisor is the widest spread possible at this lightness, so a pure colour gets exactly 1.
  const double S = L < 0.5 ? delta / (MAX + MIN) : delta / (2.0 - MAX - MIN);
  const double rc = (MAX - R) / delta;
  const double gc = (MAX - G) / delta;
  const double bc = (MAX - B) / delta;

  // Ties go to green over red, and to red or green over blue.
  double H;
  if (B > R && B > G)
    H = R == MIN ? 3.0 + gc : 5.0 - rc;
  else if (R > G)
    H = G == MIN ? 5.0 + bc : 1.0 - gc;
  else
    H = B == MIN ? 1.0 + rc : 3.0 - bc;

  // Pure red comes out as 5 + 1 = 6, hence 255, and must wrap to 0 to keep hue within 0-254.
  unsigned char h = ToByte(H / 6.0 * 255.0);
  *hue = h == 255 ? 0 : h;
  *saturation = ToByte(S * 255.0);
  *lightness = ToByte(L * 255.0);
}

void Mr_HSV_to_RGB(unsigned char hue, unsigned char saturation, unsigned char lightness,
                   unsigned char* r, unsigned char* g, unsigned char* b)
{
  const double H6 = (hue == 255 ? 0 : hue) / 255.0 * 6.0;
  const double S = saturation / 255.0;
  const double L = lightness / 255.0;
  // M2 is the largest component and M1 the smallest; their mean is L, which is how M1 follows from
  // M2.
  const double M2 = L < 0.5 ? L * (1.0 + S) : L + S - L * S;
  if (M2 <= 0.0) {
    *r = *g = *b = 0;
    return;
  }
  const double M1 = 2.0 * L - M2;
  const double D = M2 - M1;
  int sector = int(H6);
  if (sector > 5) sector = 5;
  // Neighbouring sectors agree where they meet. Hue 85 with saturation 255 and lightness 128 lands
  // at 2.0, giving M2 = 1, M1 = 1/255 and the colour (1, 255, 1).
  const double f = H6 - sector;
  double R, G, B;
  switch (sector) {
    case 0: R = M2; G = M1 + D * f; B = M1; break;
    case 1: R = M2 - D * f; G = M2; B = M1; break;
    case 2: R = M1; G = M2; B = M1 + D * f; break;
    case 3: R = M1; G = M2 - D * f; B = M2; break;
    case 4: R = M1 + D * f; G = M1; B = M2; break;
    default: R = M2; G = M1; B = M2 - D * f; break;
  }
  *r = ToByte(R * 255.0);
  *g = ToByte(G * 255.0);
  *b = ToByte(B * 255.0);
}
