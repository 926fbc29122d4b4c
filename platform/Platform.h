#pragma once

// Everything of the platform layer, for callers that want it all.

#include "platform/support/SupportDefs.h"
#include "platform/support/BDataIO.h"
#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BSeparatorItem.h"
#include "platform/storage/entry_ref.h"
