#pragma once

// Conversion of single colours between red-green-blue and the hexcone
// hue-lightness-saturation model, every component a byte. The third
// component is the lightness (mean of the largest and smallest component),
// whatever the names say. Hue runs 0-254 in steps of 360/255 degrees, 0 red,
// 85 green, 170 blue; 255 reads as 0.

// Writes saturation and lightness, and the hue only for a colour that has one
// (greys and black leave *hue as it was).
void Mr_RGB_to_HSV(unsigned char r, unsigned char g, unsigned char b, unsigned char* hue,
                   unsigned char* saturation, unsigned char* lightness);

void Mr_HSV_to_RGB(unsigned char hue, unsigned char saturation, unsigned char lightness,
                   unsigned char* r, unsigned char* g, unsigned char* b);
