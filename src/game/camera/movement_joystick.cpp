#include "game/camera/movement_joystick.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/entities/alive_form.h"

namespace Halvane {

hv::ui::Joystick* Movement_joystick::fixedJoystick() const { return getComponent<hv::ui::Joystick>(); }

AliveForm* Movement_joystick::selectedAliveForm() {
  hv::SceneObject* saved = CamMove_v2::Saved();
  if (!saved) return nullptr;
  return AliveFormFieldGetter(saved->getComponent<IAliveForm>()).form;
}

namespace {

// How far the knob sits from the stick's centre.
float knobOffset(const hv::Transform& stick) {
  if (stick.childCount() == 0) return 0;
  const hv::Transform& knob = stick.child(0);
  if (auto* r = knob.sceneObject().getComponent<hv::ui::RectTransform>())
    return glm::length(r->anchoredPosition);
  return glm::length(knob.localPosition());
}

}  // namespace

void Movement_joystick::update() {
  hv::ui::Joystick* stick = fixedJoystick();
  AliveForm* form = selectedAliveForm();
  if (!stick || !form || knobOffset(transform()) < kKnobAtRest) return;
  hv::SceneObject* root = form->IncludedObjects.parentGameObject.get();
  if (!root) return;

  // The stick's direction on the ground plane: right is +x, up is +z (away from
  // the camera). The target sits level with the creature, a little above its feet,
  // whatever the creature's position or where the stick is on the screen.
  const hv::Vec3 d{stick->Horizontal(), 0, stick->Vertical()};
  const float len = glm::length(d);
  if (len <= 0) return;
  form->walking = 100;
  const hv::Vec3 P = root->transform().position();
  const hv::Vec3 dir = d / len;
  form->PointOfInterests = {P.x + kLookAhead * dir.x, P.y + 1, P.z + kLookAhead * dir.z};
}

HV_REGISTER_COMPONENT(Movement_joystick);

}  // namespace Halvane
