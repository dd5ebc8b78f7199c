/*
 * Resolves a bullet's whole flight in one call: a ray finds the victim, the bullet is moved there
 * and attached, and damage follows. On a miss the bullet stays put, its tracer already detached.
 */
#include "game/people/bullet_ai.h"

#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "game/entities/alive_form.h"
#include "game/props/move_to_point.h"

namespace Halvane {

void Bullet_AI::Releasation() {
  hv::Transform& self = transform();
  hv::Ref<hv::SceneObject> tracer;
  if (self.childCount() > kTracerChild) {
    tracer = &self.child(kTracerChild).sceneObject();
    // Detached before the bullet jumps to the hit point, which would otherwise carry the tracer
    // along.
    tracer->transform().setParent(nullptr, true);
  }
  hv::RaycastHit hit;
  if (!hv::Physics::raycast(self.position(), self.forward(), hit)) return;
  hv::SceneObject* victim = hit.body ? hit.body : hit.object;
  if (!victim) return;
  self.setPosition(hit.point);
  if (hv::SceneObject* t = tracer.get())
    if (auto* move = t->getComponent<MoveToPoint>()) move->ToTransform = hit.point;
  self.setParent(&victim->transform(), true);
  CurrentVictim = victim;
  // No damage unless the bullet really became the victim's child.
  if (self.parent() != &victim->transform()) return;
  if (auto* alive = victim->getComponent<IAliveForm>())
    if (IAliveConfigs* form = alive->GetField()) form->SetDamage(damage, true);
}

HV_REGISTER_COMPONENT(Bullet_AI);

}  // namespace Halvane
