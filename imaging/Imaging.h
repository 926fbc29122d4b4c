#pragma once

// The imaging library: image object, palettes, reduction, compositing, filters,
// colour conversion.

#include "imaging/ColorConversion.h"
#include "imaging/Compositing.h"
#include "imaging/Filter.h"
#include "imaging/MImage.h"
#include "imaging/MPalette.h"
#include "imaging/Mt_filterKernel.h"
#include "imaging/Mt_image.h"
#include "imaging/Mt_palette.h"
#include "imaging/Reduce.h"
#include "imaging/Reference.h"
