#pragma once
// Steering the saved creature with the on-screen stick.
#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Joystick;
}

namespace Halvane {

class AliveForm;

// On the joystick: every frame the stick is off centre, the saved creature wants
// to walk and its point of interest is set ahead of it in the stick's direction.
class Movement_joystick : public hv::Component {
  HV_CLASS(Movement_joystick, hv::Component)
 public:
  static constexpr float kLookAhead = 9;
  static constexpr float kKnobAtRest = 0.1f;  // canvas units from the centre

  // The stick on this object.
  hv::ui::Joystick* fixedJoystick() const;
  // The saved creature's record, or null.
  static AliveForm* selectedAliveForm();

  void update() override;
  static void reflect(hv::ClassBuilder<Movement_joystick>&) {}
};

}  // namespace Halvane
