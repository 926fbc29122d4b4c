#pragma once

// Everything of the platform layer, for callers that want it all.

#include "platform/support/SupportDefs.h"
#include "platform/support/BDataIO.h"
#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/Utf8.h"
#include "platform/app/BInvoker.h"
#include "platform/interface/BControl.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BAlert.h"
