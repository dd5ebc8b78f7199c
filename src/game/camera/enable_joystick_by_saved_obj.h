#pragma once
// Showing the on-screen stick only for creatures that walk.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

// The stick is shown exactly while the saved object can walk (has a navigation agent).
class EnableJoystickBySavedObj : public hv::Component {
  HV_CLASS(EnableJoystickBySavedObj, hv::Component)
 public:
  hv::Ref<hv::SceneObject> joystick;

  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<EnableJoystickBySavedObj>& c) {
    c.field("joystick", &EnableJoystickBySavedObj::joystick);
  }
};

}  // namespace Halvane
