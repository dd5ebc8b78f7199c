/*
 * Holds two shared point lists and searches them for a destination. Fill replaces a list's
 * contents with the positions of tagged objects, and a searcher walks one list in order, keeping
 * its best point and distance in its own members. Both lists return to their starting contents
 * when the World is cleared.
 */
#include "game/entities/interesting_objects.h"

#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "game/entities/alive_form.h"

namespace Halvane {

std::vector<hv::Vec3> InterestingObjects::StaticPoints(64, hv::Vec3(0, 0, 0));
std::vector<hv::Vec3> InterestingObjects::NonStaticPoints(128, hv::Vec3(0, 0, 0));
namespace {
const bool kPointsCleared = hv::clearedWithWorld(&InterestingObjects::Reset);
}  // namespace

void InterestingObjects::Reset() {
  StaticPoints.assign(64, hv::Vec3(0, 0, 0));
  NonStaticPoints.assign(128, hv::Vec3(0, 0, 0));
}

void InterestingObjects::Fill(hv::World& world, std::vector<hv::Vec3>& points, const char* tag) {
  auto found = world.findAllWithTag(tag);
  // People carry the tag too, for the camera to take them; as points, a crowd
  // would go where it already is and gather ever more there.
  std::erase_if(found, [](const hv::SceneObject* o) { return o->getComponent<IAliveForm>() != nullptr; });
  // Leaving early keeps the old points, so the list does not shrink to nothing.
  if (found.empty()) return;
  points.resize(found.size());
  for (size_t i = 0; i < found.size(); ++i) points[i] = found[i]->transform().position();
}

hv::Vec3 InterestingObjectsSearcher::GetOnlyStaticNearestPoints(const hv::Vec3& selfPosition,
                                                                float nearBreaker) {
  return nearest(InterestingObjects::StaticPoints, selfPosition, nearBreaker);
}

hv::Vec3 InterestingObjectsSearcher::GetOnlyNonStaticNearestPoints(const hv::Vec3& selfPosition,
                                                                   float nearBreaker) {
  return nearest(InterestingObjects::NonStaticPoints, selfPosition, nearBreaker);
}

// Distances are compared squared, and the root is taken only for a point that beats the best so
// far. A very near point ends the scan before it is stored: with points 10 and then 4 units away
// and a nearBreaker of 5, the result is the one at 10. Since distance and closest persist, a
// second search on the same searcher would only accept points nearer than the first result.
hv::Vec3 InterestingObjectsSearcher::nearest(const std::vector<hv::Vec3>& points,
                                             const hv::Vec3& selfPosition, float nearBreaker) {
  for (const hv::Vec3& p : points) {
    const hv::Vec3 d = p - selfPosition;
    const float sqr = glm::dot(d, d);
    if (sqr < distance) {
      if (std::sqrt(sqr) < nearBreaker) {
        hv::Log::info(hv::format("{0} very near", "(" + hv::fixed(p.x, 2) + ", " + hv::fixed(p.y, 2) + ", " +
                                                      hv::fixed(p.z, 2) + ")"));
        break;
      }
      closest = p;
      distance = sqr;
    }
  }
  return closest;
}

}  // namespace Halvane
