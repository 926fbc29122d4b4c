#pragma once

// A line between groups of items in a menu. It has no label, no message
// and is never chosen.

#include "platform/interface/BMenuItem.h"

class BSeparatorItem : public BMenuItem {
public:
  BSeparatorItem();
  ~BSeparatorItem() override;

  // A separator stays disabled.
  void SetEnabled(bool enabled) override;
};
