#pragma once
// A rare small jitter of an object's position.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Now and then jumps a little away from where it started, always on the positive side.
class Shake : public hv::Component {
  HV_CLASS(Shake, hv::Component)
 public:
  hv::Vec3 StartPos{0, 0, 0};
  float SubstractorValue = 0.01f;
  int32_t randomForShake = 0;
  int32_t timer = 0;  // negative: no new draws

  void start() override;
  void update() override;
  static void reflect(hv::ClassBuilder<Shake>& c) {
    c.field("SubstractorValue", &Shake::SubstractorValue).field("timer", &Shake::timer);
  }
};

}  // namespace Halvane
