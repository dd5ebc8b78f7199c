#pragma once
// A hook call that throws writes one error line naming the class, the hook and
// the object, and the caller goes on: the World's loop, and the physics world
// delivering contacts.
#include <exception>
#include <string>

#include "engine/base/log.h"
#include "engine/core/component.h"
#include "engine/core/scene_object.h"

namespace hv {

template <typename Fn>
void guarded(Component& c, const char* hook, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string(c.className()) + "." + hook + " on " + c.sceneObject().name() +
               " threw: " + e.what());
  } catch (...) {
    Log::error(std::string(c.className()) + "." + hook + " on " + c.sceneObject().name() +
               " threw an unknown exception");
  }
}

}  // namespace hv
