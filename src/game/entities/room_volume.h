#pragma once
// A named room of a map: the box a map marks as one room, so people can be
// counted by where they are.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace Halvane {

// The object's name is the room's; the room is the box of `size` centred on the
// object's world position, along the world axes (the object's rotation and scale
// play no part). Rooms of one map do not overlap.
class RoomVolume : public hv::Component {
  HV_CLASS(RoomVolume, hv::Component)
 public:
  hv::Vec3 size{0, 0, 0};

  // Inside the box or on its faces.
  bool contains(const hv::Vec3& point) const;
  static void reflect(hv::ClassBuilder<RoomVolume>& c) { c.field("size", &RoomVolume::size); }
};

}  // namespace Halvane
