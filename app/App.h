#pragma once

// The slideshow application and its presentation.
#include "app/DelayDlg.h"
#include "app/Identity.h"
#include "app/Playlist.h"
#include "app/SetupWnd.h"
#include "app/SlideList.h"
#include "app/SlideLooper.h"
#include "app/SlideView.h"
#include "app/SlideWnd.h"
#include "app/Zivezerez.h"
