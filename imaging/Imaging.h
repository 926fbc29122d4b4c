#pragma once

// The imaging library: image object, palettes, reduction, compositing, filters,
// colour conversion.

#include "foundation/Foundation.h"
