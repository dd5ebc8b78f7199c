#include "engine/physics/physics.h"

#include <string>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics_world.h"

namespace hv {

bool Physics::queriesHitTriggers = true;

namespace {
PhysicsWorld& pw() { return World::current().service<PhysicsWorld>(); }
}  // namespace

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers) {
  return pw().raycast(origin, direction, &hit, maxDistance, layerMask, triggers);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
  return pw().raycast(origin, direction, nullptr, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  pw().raycastAll(origin, direction, maxDistance, layerMask, triggers, out);
  return out;
}

int Physics::raycastNonAlloc(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> buffer,
                             float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  if (buffer.empty()) return 0;
  thread_local std::vector<RaycastHit> hits;
  pw().raycastAll(origin, direction, maxDistance, layerMask, triggers, hits, buffer.size());
  for (size_t i = 0; i < hits.size(); ++i) buffer[i] = hits[i];
  return static_cast<int>(hits.size());
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
  std::vector<Collider*> out;
  pw().overlapSphere(center, radius, layerMask, triggers, out);
  return out;
}

int Physics::overlapSphereNonAlloc(const Vec3& center, float radius, std::span<Collider*> buffer,
                                   uint32_t layerMask, QueryTriggers triggers) {
  if (buffer.empty()) return 0;
  thread_local std::vector<Collider*> found;  // kept: no allocation per query
  pw().overlapSphere(center, radius, layerMask, triggers, found, buffer.size());
  size_t n = std::min(found.size(), buffer.size());
  for (size_t i = 0; i < n; ++i) buffer[i] = found[i];
  return static_cast<int>(n);
}

std::vector<Collider*> Physics::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                           uint32_t layerMask, QueryTriggers triggers) {
  std::vector<Collider*> out;
  pw().overlapBox(center, halfExtents, rotation, layerMask, triggers, out);
  return out;
}

Vec3 Physics::gravity() { return pw().gravity(); }
void Physics::setGravity(const Vec3& g) { pw().setGravity(g); }
void Physics::syncTransforms() { pw().syncTransforms(); }

uint32_t Physics::layerMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (std::string_view n : names) {
    int layer = Layers::nameToLayer(n);
    if (layer < 0) {
      Log::warning("Physics::layerMask: unknown layer \"" + std::string(n) + "\"");
      continue;
    }
    mask |= 1u << layer;
  }
  return mask;
}

}  // namespace hv
