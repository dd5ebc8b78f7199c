#pragma once
// Doors tagged "DoorGates". People with a key card set the door animator's
// "Timer" integer (45 or 150); AnimatorTimer counts it down each physics step,
// the controller holds the "Open" state while it is above 0, and DoorLeaf moves
// the leaf and tells navigation whether walkers may pass.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Animator;
class NavDoor;
class SceneObject;
}  // namespace hv

namespace Halvane {

// Counts an integer parameter of the object's animator down by 1 per physics
// step, kept within [0, 999].
class AnimatorTimer : public hv::Component {
  HV_CLASS(AnimatorTimer, hv::Component)
 public:
  std::string StateName = "Timer";

  void onCreate() override;
  void fixedUpdate() override;
  static void reflect(hv::ClassBuilder<AnimatorTimer>& c) { c.field("StateName", &AnimatorTimer::StateName); }

 private:
  hv::Ref<hv::Animator> animator_;
};

// On the door: follows the animator's "Open" state. The leaf slides by
// OpenOffset (local to the door) at OpenSpeed units per second; the doorway
// counts as open for walkers only once the leaf is fully out of the way, and as
// closed as soon as it starts to close, so nobody is caught in it.
class DoorLeaf : public hv::Component {
  HV_CLASS(DoorLeaf, hv::Component)
 public:
  hv::Ref<hv::SceneObject> Leaf;
  hv::Vec3 OpenOffset{8, 0, 0};
  float OpenSpeed = 16;
  std::string OpenState = "Open";

  void onCreate() override;
  void fixedUpdate() override;
  bool isOpen() const { return open_; }
  float openness() const { return openness_; }  // 0 closed .. 1 fully open

  static void reflect(hv::ClassBuilder<DoorLeaf>& c) {
    c.field("Leaf", &DoorLeaf::Leaf)
        .field("OpenOffset", &DoorLeaf::OpenOffset)
        .field("OpenSpeed", &DoorLeaf::OpenSpeed)
        .field("OpenState", &DoorLeaf::OpenState);
  }

 private:
  hv::Ref<hv::Animator> animator_;
  hv::Ref<hv::NavDoor> navDoor_;
  hv::Vec3 closedLocal_{0, 0, 0};
  float openness_ = 0;
  bool open_ = false;
};

}  // namespace Halvane
