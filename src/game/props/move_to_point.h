#pragma once
// A bullet's tracer and other objects that ease towards a point.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Eases towards ToTransform by the fraction Speed after every frame.
class MoveToPoint : public hv::Component {
  HV_CLASS(MoveToPoint, hv::Component)
 public:
  hv::Vec3 ToTransform{0, 0, 0};
  float Speed = 0;

  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<MoveToPoint>& c) {
    c.field("ToTransform", &MoveToPoint::ToTransform).field("Speed", &MoveToPoint::Speed);
  }
};

}  // namespace Halvane
