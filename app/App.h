#pragma once

// The slideshow application and its presentation.
#include "app/Identity.h"
#include "app/SlideLooper.h"
#include "app/SlideView.h"
#include "app/SlideWnd.h"
