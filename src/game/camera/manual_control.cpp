#include "game/camera/manual_control.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move.h"
#include "game/entities/alive_form.h"

namespace Halvane {

// --- Movement_joystick -------------------------------------------------------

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

// --- EnableJoystickBySavedObj -------------------------------------------------

void EnableJoystickBySavedObj::lateUpdate() {
  hv::SceneObject* stick = joystick.get();
  if (!stick) return;
  hv::SceneObject* saved = CamMove_v2::Saved();
  const bool walks = saved && saved->getComponent<hv::NavAgent>();
  if (stick->activeSelf() != walks) stick->setActive(walks);
}

// --- SearchAlivesCamera -------------------------------------------------------

std::vector<hv::Ref<hv::SceneObject>> SearchAlivesCamera::Dclasses;
std::vector<hv::Ref<hv::SceneObject>> SearchAlivesCamera::DangerMonsters;
int32_t SearchAlivesCamera::nextIterationDclass = 0;
int32_t SearchAlivesCamera::nextIterationDangers = 0;
namespace {
const bool kSearchCleared = hv::clearedWithWorld([] {
  SearchAlivesCamera::Dclasses.clear();
  SearchAlivesCamera::DangerMonsters.clear();
  SearchAlivesCamera::nextIterationDclass = 0;
  SearchAlivesCamera::nextIterationDangers = 0;
});
}  // namespace

namespace {

void advance(int32_t& index, size_t length) {
  ++index;
  if (index >= static_cast<int32_t>(length)) index = 0;
}

}  // namespace

void SearchAlivesCamera::lateUpdate() {
  Dclasses.clear();
  DangerMonsters.clear();
  // One entry per collider, as the query reports them.
  for (hv::Collider* c : hv::Physics::overlapSphere(transform().position(), kRadius)) {
    hv::SceneObject& o = c->sceneObject();
    if (o.hasComponent("Dclass")) Dclasses.emplace_back(o);
    if (o.hasComponent("DangerChecker")) DangerMonsters.emplace_back(o);
  }
  advance(nextIterationDclass, Dclasses.size());
  advance(nextIterationDangers, DangerMonsters.size());
}

HV_REGISTER_COMPONENT(Movement_joystick);
HV_REGISTER_COMPONENT(EnableJoystickBySavedObj);
HV_REGISTER_COMPONENT(SearchAlivesCamera);

}  // namespace Halvane
