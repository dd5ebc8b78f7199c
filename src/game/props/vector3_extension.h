#pragma once
// Small vector helpers.
#include "engine/core/math.h"

namespace Halvane {

struct Vector3Extension {
  static hv::Vec3 WithZ(const hv::Vec3& v, float z) { return {v.x, v.y, z}; }
};

}  // namespace Halvane
