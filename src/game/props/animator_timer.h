#pragma once
// Door timers: people with a key card set the door animator's "Timer" integer (45
// or 150), AnimatorTimer counts it down, and the controller holds the "Open" state
// while it is above 0.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Animator;
}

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

}  // namespace Halvane
