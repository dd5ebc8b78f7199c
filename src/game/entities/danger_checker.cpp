/*
 * Each marker registers itself twice: in its World's kind index on creation, and in the shared
 * turn list on start. Every physics step it fades its own sighting timer and passes the turn
 * along, and the one holding the turn raises a bool on nearby components, found by class and field
 * name through reflection.
 */
#include "game/entities/danger_checker.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "game/entities/near_obj_utilities.h"

namespace Halvane {

HV_REGISTER_COMPONENT(DangerChecker);

namespace {
const bool kDangersCleared = hv::clearedWithWorld([] {
  DangerChecker::dangersContainer = {};
  DangerChecker::alarmClassName = "Dclass";
  DangerChecker::alarmFieldName = "enemyIsNear";
});
}  // namespace

KindIndex<DangerChecker>& DangerChecker::Index(hv::World& world) {
  return world.slot<KindIndex<DangerChecker>>();
}

void DangerChecker::onCreate() { Index(sceneObject().world()).add(*this); }
void DangerChecker::onDestroy() { Index(sceneObject().world()).remove(*this); }

void DangerChecker::start() { dangersContainer.AddToList(&sceneObject()); }

void DangerChecker::fixedUpdate() {
  // From 60 this reaches 0 in 12 steps; a value such as 3 ends at -2 and stays there.
  if (discoveredTimer >= 1) discoveredTimer = static_cast<int16_t>(discoveredTimer - 5);
  dangersContainer.Circulate(&sceneObject());
  if (dangersContainer.isMyID(&sceneObject())) Alarm();
}

void DangerChecker::Alarm() {
  const hv::ComponentClass* cls = hv::ComponentRegistry::find(alarmClassName);
  if (!cls) return;
  const hv::FieldInfo* field = cls->findField(alarmFieldName);
  // The write below goes through a raw bool pointer, so a field of another type must be refused.
  if (!field || field->type->kind != hv::TypeKind::Bool) return;
  NearObiUtilitiesSimple q;
  for (hv::Collider* col : q.SimpleOverlapSphere(transform().position(), kAlarmRadius, kAlarmBuffer))
    for (const auto& c : col->sceneObject().components())
      if (c->alive() && c->componentClass().isA(*cls)) {
        *static_cast<bool*>(field->addr(static_cast<void*>(c.get()))) = true;
        break;
      }
}

}  // namespace Halvane
