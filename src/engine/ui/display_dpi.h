#pragma once
// The display's density, for sizing touch targets in density-independent units
// (1 dp = dpi / 160 pixels, so a 48 dp button is the same size under a finger on
// every screen).
namespace hv::ui {

inline constexpr float kBaselineDpi = 160;

// The diagonal dots per inch SDL reports for the display the window is on; the
// baseline 160 when there is no display, SDL reports nothing, or the figure is not
// one a real screen has (below 50 or above 1000).
float displayDpi();

}  // namespace hv::ui
