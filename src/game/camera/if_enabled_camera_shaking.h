#pragma once
// The motion-blur switch of the gameplay camera.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

// On the camera: motion blur (the camera's temporal anti-aliasing) follows the
// "MBlur" setting; the settings window calls checkBlurOptions after a change.
class IfEnabledCameraShaking : public hv::Component {
  HV_CLASS(IfEnabledCameraShaking, hv::Component)
 public:
  static hv::Ref<IfEnabledCameraShaking> ifEnabledStatic;

  void start() override;
  void checkBlurOptions();
  static void reflect(hv::ClassBuilder<IfEnabledCameraShaking>& c) {
    c.method("checkBlurOptions", &IfEnabledCameraShaking::checkBlurOptions);
  }
};

}  // namespace Halvane
