#pragma once
// Shared maths and random draws of people and the camera. Draws come from the
// engine's one seeded source, so seeded runs repeat.
#include "engine/core/math.h"

namespace Halvane {

struct Mats {
  // Uniform in [min, max), max excluded; min when the range is empty.
  static int GetRandomInteger(int min, int max);
  // Substractor x (|(A1 - A2) x 0.5| - |(B1 - B2) x 0.5|): a signed difference of
  // two half-distances (the pinch zoom compares the two fingers' spans).
  static float DistanceOf2points(const hv::Vec2& PointA_1, const hv::Vec2& PointA_2, const hv::Vec2& PointB_1,
                                 const hv::Vec2& PointB_2, float Substractor);
  static float DistanceOf2points(const hv::Vec3& PointA_1, const hv::Vec3& PointA_2, const hv::Vec3& PointB_1,
                                 const hv::Vec3& PointB_2, float Substractor);
};

}  // namespace Halvane
