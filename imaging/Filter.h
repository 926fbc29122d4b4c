#pragma once

// Convolution filtering of 4-byte images with square integer kernels.
//
// Both kernels share one weight curve over the normalised distance t in
// [0, 1]: r + 1 at the centre falling smoothly (3t^2 - 2t^3) to 1 at t = 1.
// Filtering divides by the kernel's sum; where the window reaches past the
// image edge the missing weights are left out of the divisor, so an edge is
// renormalised rather than padded and a flat image stays flat.

#include "imaging/Mt_filterKernel.h"
#include "imaging/Mt_image.h"

// A round blur of the given radius (1-31): r + 1 in the centre, 1 at and
// beyond distance r. A radius below 1 gives the one-weight identity kernel,
// one above 31 is taken as 31.
void Mr_PrepareBlur(Mt_filterKernel* kernel, long radius);

// A blur along the direction angle (whole degrees, counter-clockwise from the
// positive x axis, y up): the curve is stretched r times across the direction,
// and weights past t = 1 are 0. Radius limits as for Mr_PrepareBlur.
void Mr_PrepareMotionBlur(Mt_filterKernel* kernel, long radius, long angle);

// Writes the filtered source into the destination (at least as large; pixels
// beyond the source's size stay). filterColor filters red, green and blue,
// filterAlpha the alpha byte; a channel not filtered is copied from the
// source pixel. The source is read while the destination is written, so
// filtering an image onto itself reads pixels already filtered.
void Mr_FilterImage(Mt_image* source, Mt_image* destination, Mt_filterKernel* kernel,
                    bool filterColor, bool filterAlpha);
