/*
 * Keeps one index moving around a growing list of object references. Circulate does the upkeep,
 * advancing and wrapping ID and then dropping a destroyed entry, while the isMyID overloads only
 * compare, so callers circulate first and ask afterwards.
 */
#include "game/entities/consistent_obj_container.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace Halvane {

void ConsistentObjContainer::AddToList(hv::SceneObject* gameobject) {
  if (gameobject) list.emplace_back(gameobject);
}

void ConsistentObjContainer::Circulate(hv::SceneObject* byObject) {
  if (list.empty()) return;
  // A destroyed front entry matches no caller, so the turn waits until the scan below drops it.
  // The null test keeps a null caller from matching such an entry.
  if (byObject && list.front().get() == byObject) ++ID;
  if (ID >= static_cast<int32_t>(list.size())) ID = 0;
  // Entries are only ever appended, so a prefix found alive stays alive while
  // nothing anywhere has been destroyed since.
  const uint64_t kills = hv::ObjectTable::killCount();
  size_t start = kills == killsSeen_ ? std::min(aliveBefore_, list.size()) : 0;
  killsSeen_ = kills;
  for (size_t i = start; i < list.size(); ++i)
    if (list[i].empty()) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      // The entry that slid into place i is still unchecked, so the next scan resumes there.
      aliveBefore_ = i;
      return;
    }
  aliveBefore_ = list.size();
}

bool ConsistentObjContainer::isMyID(hv::SceneObject* target) const {
  if (!target || ID < 0 || ID >= static_cast<int32_t>(list.size())) return false;
  return list[static_cast<size_t>(ID)].get() == target;
}

bool ConsistentObjContainer::isMyID(const hv::Ref<hv::SceneObject>& target) const {
  if (ID < 0 || ID >= static_cast<int32_t>(list.size())) return false;
  const hv::Ref<hv::SceneObject>& mine = list[static_cast<size_t>(ID)];
  // Equal ids alone are not enough: the object may be destroyed already.
  return mine.id() == target.id() && mine.get() != nullptr;
}

ConsistentObjContainer& DclassContainer() {
  static ConsistentObjContainer container;
  return container;
}

namespace {
const bool kPeopleCleared = hv::clearedWithWorld([] { DclassContainer() = {}; });
}  // namespace

}  // namespace Halvane
