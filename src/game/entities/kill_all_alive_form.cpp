/*
 * Destroys an entering object that carries either living-thing interface, through hv::destroy
 * rather than KillForm; objects with neither are left alone.
 */
#include "game/entities/kill_all_alive_form.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "game/entities/alive_form.h"

namespace Halvane {

HV_REGISTER_COMPONENT(KillAllAliveForm);

void KillAllAliveForm::onTriggerEnter(const hv::TriggerContact& contact) {
  hv::SceneObject* o = contact.other.get();
  if (!o) return;
  if (o->getComponent<IAliveForm>() || o->getComponent<IAliveConfigs>()) hv::destroy(o);
}

}  // namespace Halvane
