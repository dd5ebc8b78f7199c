/*
 * Counts people into map rooms through parallel vectors sharing one index, fixed at construction;
 * each sample overwrites the last counts and adds them to running sums, from which the report
 * derives means.
 */
#include "app/room_tally.h"

#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/room_volume.h"
#include "game/people/dclass.h"

namespace halvane_app {

RoomTally::RoomTally(hv::World& world) {
  for (Halvane::RoomVolume* room : world.findObjectsOfType<Halvane::RoomVolume>()) {
    rooms_.emplace_back(room);
    // Kept as a copy, so fields() never has to reach through a room reference that may have gone
    // empty.
    names_.push_back(room->sceneObject().name());
  }
  last_.assign(rooms_.size() + 1, 0);
  sums_.assign(rooms_.size(), 0);
}

void RoomTally::sample() {
  if (rooms_.empty()) return;
  last_.assign(rooms_.size() + 1, 0);
  for (const hv::Ref<hv::SceneObject>& entry : Halvane::DclassContainer().list) {
    const hv::SceneObject* o = entry.get();
    if (!o || !Halvane::Dclass::People(o->world()).find(*o)) continue;
    const hv::Vec3 p = o->transform().position();
    // With three rooms and no match, room stops at 3, the extra last slot for outside; an emptied
    // room reference is passed over.
    size_t room = 0;
    while (room < rooms_.size() && !(rooms_[room] && rooms_[room]->contains(p))) ++room;
    ++last_[room];
  }
  for (size_t i = 0; i < rooms_.size(); ++i) sums_[i] += last_[i];
  ++samples_;
}

hv::ReportFields RoomTally::fields() const {
  hv::ReportFields out;
  for (size_t i = 0; i < rooms_.size(); ++i) out.emplace_back(names_[i], last_[i]);
  out.emplace_back("outside", last_.back());
  // Sums of 5 over 2 samples give 2.5; before any sample the mean is 0.
  for (size_t i = 0; i < rooms_.size(); ++i)
    out.emplace_back(names_[i] + ".mean",
                     samples_ ? static_cast<double>(sums_[i]) / static_cast<double>(samples_) : 0.0);
  return out;
}

}  // namespace halvane_app
