#pragma once

// The foundation library: strings, text files, vectors, noise.

#include "foundation/MBBox.h"
#include "foundation/MFile.h"
#include "foundation/MString.h"
#include "foundation/MVector2.h"
#include "foundation/MVector3.h"
#include "foundation/Noise.h"
