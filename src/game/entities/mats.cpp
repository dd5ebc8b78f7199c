/*
 * Draws random integers through the engine's generator and compares how far apart two pairs of
 * points lie, in 2D and in 3D.
 */
#include "game/entities/mats.h"

#include "engine/core/random.h"

namespace Halvane {

int Mats::GetRandomInteger(int min, int max) { return hv::Random::range(min, max); }

float Mats::DistanceOf2points(const hv::Vec2& PointA_1, const hv::Vec2& PointA_2, const hv::Vec2& PointB_1,
                              const hv::Vec2& PointB_2, float Substractor) {
  // Spans of 6 and 2 with Substractor 0.5 give 0.5 x (3 - 1) = 1.
  return Substractor *
         (glm::length((PointA_1 - PointA_2) * 0.5f) - glm::length((PointB_1 - PointB_2) * 0.5f));
}

float Mats::DistanceOf2points(const hv::Vec3& PointA_1, const hv::Vec3& PointA_2, const hv::Vec3& PointB_1,
                              const hv::Vec3& PointB_2, float Substractor) {
  return Substractor *
         (glm::length((PointA_1 - PointA_2) * 0.5f) - glm::length((PointB_1 - PointB_2) * 0.5f));
}

}  // namespace Halvane
