#pragma once

// The application toolkit: the application base, settings, string tables,
// windows, dialogs, tooltips, status bar.

#include "toolkit/TApplication.h"
#include "toolkit/TLangDlg.h"
#include "toolkit/PanelFolder.h"
#include "toolkit/TPreferences.h"
#include "toolkit/TSimpleDialog.h"
#include "toolkit/TStatusBar.h"
#include "toolkit/TTooltip.h"
#include "toolkit/TWindow.h"
