/*
 * Asks SDL for a display's density, falling back to a fixed baseline whenever the answer is
 * missing or implausible.
 */
#include "engine/ui/display_dpi.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/render/window.h"

namespace hv::ui {

float displayDpi() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return kBaselineDpi;
  // Display 0 serves when no window exists, and the clamp below turns SDL's negative error index
  // into 0.
  int display = 0;
  if (Window* w = Window::current())
    display = std::max(0, SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(w->sdlWindow())));
  float diagonal = 0;
  if (SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0) return kBaselineDpi;
  if (!std::isfinite(diagonal) || diagonal < 50 || diagonal > 1000) return kBaselineDpi;
  return diagonal;
}

}  // namespace hv::ui
