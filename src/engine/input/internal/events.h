#pragma once
// Raw SDL events for engine modules that need more than hv::Input gives (the
// interface feeds its text fields from them). Game code never includes this.
#include <SDL2/SDL.h>  // also reachable from tests, which see no SDL include path

#include <functional>

#include "engine/input/input_system.h"

namespace hv::input_internal {

// The listener sees every SDL event the input system pumps this frame, before the
// input state is updated from it. Returns an id for removeEventListener.
inline int addEventListener(InputSystem& input, std::function<void(const SDL_Event&)> fn) {
  return input.addListener([fn = std::move(fn)](const void* e) { fn(*static_cast<const SDL_Event*>(e)); });
}
inline void removeEventListener(InputSystem& input, int id) { input.removeListener(id); }

}  // namespace hv::input_internal
