#pragma once
// Steering the saved creature with the on-screen stick, showing the stick only for
// creatures that walk, and the lists of people and dangers near the camera.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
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

// People and dangerous creatures within 128 units of the camera, refreshed after
// every frame, with a running index into each list.
class SearchAlivesCamera : public hv::Component {
  HV_CLASS(SearchAlivesCamera, hv::Component)
 public:
  static constexpr float kRadius = 128;

  static std::vector<hv::Ref<hv::SceneObject>> Dclasses;
  static std::vector<hv::Ref<hv::SceneObject>> DangerMonsters;
  static int32_t nextIterationDclass;
  static int32_t nextIterationDangers;

  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<SearchAlivesCamera>&) {}
};

}  // namespace Halvane
