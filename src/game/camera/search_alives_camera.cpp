/*
 * Rebuilds two shared lists on every late update from a single physics query around this object,
 * sorting the hits by the components they carry, then moves one running index per list. The lists
 * and indices are static, so they belong to no single instance and are reset through a
 * world-clearing hook.
 */
#include "game/camera/search_alives_camera.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

namespace Halvane {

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

// With length 3 the index runs 0, 1, 2, 0. An empty list also gives 0, so 0 does not prove there
// is an entry to read.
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
  // Must follow the refill: an index of 7 left from a longer list becomes 8, then 0 when only 4
  // entries remain.
  advance(nextIterationDclass, Dclasses.size());
  advance(nextIterationDangers, DangerMonsters.size());
}

HV_REGISTER_COMPONENT(SearchAlivesCamera);

}  // namespace Halvane
