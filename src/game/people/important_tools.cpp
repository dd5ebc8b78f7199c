/*
 * Keeps one index of marked pick-ups per World: each mark adds itself on creation and removes
 * itself on destruction, so lookups need no scene search.
 */
#include "game/people/important_tools.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace Halvane {

KindIndex<ImportantTools>& ImportantTools::Index(hv::World& world) {
  return world.slot<KindIndex<ImportantTools>>();
}

void ImportantTools::onCreate() { Index(sceneObject().world()).add(*this); }
void ImportantTools::onDestroy() { Index(sceneObject().world()).remove(*this); }

HV_REGISTER_COMPONENT(ImportantTools);

}  // namespace Halvane
