#pragma once
// Doors tagged "DoorGates": DoorLeaf moves the leaf while the door animator holds
// its "Open" state (see animator_timer.h) and tells navigation whether walkers may
// pass.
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
