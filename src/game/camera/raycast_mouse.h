#pragma once
// The ray helper of the gameplay camera.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Camera;
}

namespace Halvane {

// Shows its ray in the editor only; in the game it just checks for a camera.
class Raycast_mouse : public hv::Component {
  HV_CLASS(Raycast_mouse, hv::Component)
 public:
  hv::Ref<hv::Camera> _mainCamera;

  void start() override;
  static void reflect(hv::ClassBuilder<Raycast_mouse>&) {}
};

}  // namespace Halvane
