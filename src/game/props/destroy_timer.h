#pragma once
// Objects that remove themselves after a while, optionally leaving another in their place.
#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Counts TimerToDie down by 0.05 per physics step; at 0 spawns SpawnAfterDie (if
// set) in its place, unrotated, and destroys its object.
class DestroyTimer : public hv::Component {
  HV_CLASS(DestroyTimer, hv::Component)
 public:
  float TimerToDie = 0;
  hv::TemplateRef SpawnAfterDie;

  void fixedUpdate() override;
  void KillThis();
  static void reflect(hv::ClassBuilder<DestroyTimer>& c) {
    c.field("TimerToDie", &DestroyTimer::TimerToDie)
        .field("SpawnAfterDie", &DestroyTimer::SpawnAfterDie)
        .method("KillThis", &DestroyTimer::KillThis);
  }

 private:
  bool killed_ = false;
};

}  // namespace Halvane
