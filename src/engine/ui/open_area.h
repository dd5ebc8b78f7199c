#pragma once
// The part of the screen the interface leaves open: the largest upright rectangle
// that no visible panel covers. The camera aims there when it
// follows something, and screen-edge hints stay inside it, so neither ends up
// under a panel.
#include <vector>

#include "engine/ui/ui.h"

namespace hv {

class UiSystem;

class OpenArea {
 public:
  // An open rectangle smaller than this fraction of the screen's area is no use
  // to look through (a window over nearly everything): the whole screen is given
  // instead.
  static constexpr float kMinAreaFraction = 0.05f;
  // At most this many covering rectangles are weighed (the largest).
  static constexpr size_t kMaxCovered = 40;
  // A picture that lets touches through counts as a panel from this fraction of
  // the screen's area up (a preview frame); smaller ones float over the view (the
  // pointer, the touch marker, hints).
  static constexpr float kMinPictureFraction = 0.02f;

  // Screen rectangles (window pixels from the bottom left, upright bounds) of the
  // panels on every enabled canvas: graphics that can be seen (opacity above 1 %)
  // and catch pointers or are large pictures; one inside another is dropped.
  static std::vector<ui::Rect> coveredRects(const UiSystem& ui);
  // The largest rectangle inside `screen` overlapping none of `covered` (edges may
  // touch); on equal areas the one whose centre is nearest the screen's. `screen`
  // when the best one is smaller than kMinAreaFraction of it.
  static ui::Rect largest(ui::Rect screen, std::vector<ui::Rect> covered);
  // Both for an interface and its screen size.
  static ui::Rect of(const UiSystem& ui);
};

}  // namespace hv
