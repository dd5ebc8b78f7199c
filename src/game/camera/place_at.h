#pragma once
// Internal to camera/: putting an interface element under a screen point.
#include "engine/core/math.h"
#include "engine/ui/ui.h"

namespace Halvane {

// A screen point as the anchored position of an element centred in `parent`.
inline void placeAt(hv::ui::RectTransform* element, const hv::ui::RectTransform* parent, hv::Vec2 screen) {
  if (!element || !parent) return;
  hv::Vec2 local;
  if (hv::RectTransformUtility::screenPointToLocalPointInRectangle(*parent, screen, local))
    element->anchoredPosition = local;
}

}  // namespace Halvane
