/*
 * SetEnabled does nothing here, so callers cannot enable a separator.
 */
#include "platform/interface/BSeparatorItem.h"

BSeparatorItem::BSeparatorItem() : BMenuItem(true) {}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool) {}
