#pragma once
// Fills the points of interest (interesting_objects.h): the fixed points once, the
// movable points every updateTickrate frames.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

// One in each map: fills the point lists.
class PointOfInterest : public hv::Component {
  HV_CLASS(PointOfInterest, hv::Component)
 public:
  int32_t updateTickrate = 1024;
  int32_t _timer = 0;

  void start() override;
  void update() override;
  static void reflect(hv::ClassBuilder<PointOfInterest>& c) {
    c.field("updateTickrate", &PointOfInterest::updateTickrate);
  }
};

}  // namespace Halvane
