#pragma once

// The application toolkit: settings, windows, dialogs, tooltips, status bar.

#include "toolkit/TPreferences.h"
#include "toolkit/TSimpleDialog.h"
#include "toolkit/TStatusBar.h"
#include "toolkit/TTooltip.h"
#include "toolkit/TWindow.h"
