/*
 * Answers the static physics calls by passing queries, gravity and transform syncing to the
 * PhysicsWorld service of the current World, and keeps the table of layers that collide. That
 * table belongs to the process, not to a World: it is read from the layer config on first access
 * and then changed in memory. Each change goes through LayerTable::set, which raises a revision.
 * PhysicsWorld::physicsStep compares that revision with the last one it saw, so the two sides need
 * no direct call between them.
 */
#include "engine/physics/physics.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/core/layers.h"
#include "engine/core/world.h"
#include "engine/physics/internal/layer_collisions.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace hv {

bool Physics::queriesHitTriggers = true;

namespace {
// Looked up again on each call, so a query always goes to the World that is current at that
// moment.
PhysicsWorld& pw() { return World::current().service<PhysicsWorld>(); }

// One word per layer: bit b of word a set means that layers a and b collide.
physics_detail::LayerCollisionMasks allCollide() {
  physics_detail::LayerCollisionMasks m;
  m.fill(0xFFFFFFFFu);
  return m;
}

struct LayerTable {
  physics_detail::LayerCollisionMasks masks = allCollide();
  // True once at least one pair is switched off.
  bool filtered = false;
  uint64_t revision = 0;
  bool loaded = false;

  // Recomputes `filtered` from all words, so switching the last ignored pair back on clears it.
  // The revision rises even when the masks are equal; callers that care compare first.
  void set(const physics_detail::LayerCollisionMasks& m) {
    masks = m;
    filtered = false;
    for (uint32_t bits : masks) filtered |= bits != 0xFFFFFFFFu;
    ++revision;
    loaded = true;
  }
  // A missing file is normal and stays silent, an unreadable one is logged. Both end in the
  // all-collide table and still set `loaded`, so later accesses do not try the file again.
  void load() {
    auto file = Application::assetsPath() / "config" / "layers.json";
    physics_detail::LayerCollisionMasks m = allCollide();
    if (files::exists(file)) {
      if (auto text = files::readText(file))
        m = physics_detail::parseLayerCollisions(*text, file.string());
      else
        Log::error(file.string() + ": cannot read the layer collision table");
    }
    set(m);
  }
};

LayerTable& layerTable() {
  static LayerTable t;
  if (!t.loaded) t.load();
  return t;
}

// The range keeps both the array index and the shift valid: shifting a 32-bit value by 32 or more,
// or by a negative count, is undefined.
bool validLayer(int layer) { return layer >= 0 && layer < 32; }
}  // namespace

namespace physics_detail {

// Starts with every pair colliding and only clears bits, so an early return gives the default
// table and one bad entry costs only itself. Listing a pair twice, or in both orders, changes
// nothing further.
LayerCollisionMasks parseLayerCollisions(std::string_view text, std::string_view source) {
  LayerCollisionMasks m = allCollide();
  const std::string where(source);
  nlohmann::json j;
  std::string err;
  if (!jsonutil::parse(text, j, err) || !j.is_object()) {
    Log::error(where + ": cannot read the layer collision table" + (err.empty() ? "" : ": " + err));
    return m;
  }
  // No such key means no ignored pairs, which is not an error.
  auto it = j.find("ignoreCollisions");
  if (it == j.end()) return m;
  if (!it->is_array()) {
    Log::error(where + ": /ignoreCollisions: expected a list of layer pairs");
    return m;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const nlohmann::json& pair = (*it)[i];
    const std::string at = where + ": /ignoreCollisions/" + std::to_string(i);
    // The size has to be tested before the elements are read, and the types before
    // get<std::string>(), which throws on anything but a string.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      Log::error(at + ": expected a pair of layer names");
      continue;
    }
    int a = Layers::nameToLayer(pair[0].get<std::string>());
    int b = Layers::nameToLayer(pair[1].get<std::string>());
    if (a < 0 || b < 0) {
      // With both names unknown, only the first is reported.
      Log::error(at + ": unknown layer \"" + pair[a < 0 ? 0 : 1].get<std::string>() + "\"");
      continue;
    }
    // Both words change, so the table stays symmetric. Layers 3 and 5 turn word 3 into 0xFFFFFFDF
    // and word 5 into 0xFFFFFFF7; a layer paired with itself loses its own bit.
    m[static_cast<size_t>(a)] &= ~(1u << b);
    m[static_cast<size_t>(b)] &= ~(1u << a);
  }
  return m;
}

// Refers to the live table, whose contents change in place; copy it to compare against a later
// state.
const LayerCollisionMasks& layerCollisions() { return layerTable().masks; }
bool layerCollisionsFiltered() { return layerTable().filtered; }
uint64_t layerCollisionsRevision() { return layerTable().revision; }

}  // namespace physics_detail

void Physics::ignoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (!validLayer(layer1) || !validLayer(layer2)) {
    Log::warning("Physics::ignoreLayerCollision: no layer " +
                 std::to_string(validLayer(layer1) ? layer2 : layer1));
    return;
  }
  // Edits a copy and stores it only if it differs, so a call that changes nothing leaves the
  // revision alone and the next step keeps its contacts.
  physics_detail::LayerCollisionMasks m = layerTable().masks;
  auto a = static_cast<size_t>(layer1), b = static_cast<size_t>(layer2);
  if (ignore) {
    m[a] &= ~(1u << layer2);
    m[b] &= ~(1u << layer1);
  } else {
    m[a] |= 1u << layer2;
    m[b] |= 1u << layer1;
  }
  if (m != layerTable().masks) layerTable().set(m);
}

// Reading one of the two words is enough because writes are symmetric. A layer outside 0 to 31
// counts as not ignored.
bool Physics::getIgnoreLayerCollision(int layer1, int layer2) {
  if (!validLayer(layer1) || !validLayer(layer2)) return false;
  return !((layerTable().masks[static_cast<size_t>(layer1)] >> layer2) & 1u);
}

// Raises the revision even if the file gives the same table, so the next step drops its contacts.
void Physics::reloadLayerCollisions() { layerTable().load(); }

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers) {
  return pw().raycast(origin, direction, &hit, maxDistance, layerMask, triggers);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
  // The null hit asks only whether something was struck.
  return pw().raycast(origin, direction, nullptr, maxDistance, layerMask, triggers);
}

bool Physics::raycastWithoutBody(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                                 float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  // Cleared here because the query leaves the body out; a hit reused from an earlier call would
  // otherwise keep its old body.
  hit.body = nullptr;
  return pw().raycast(origin, direction, &hit, maxDistance, layerMask, triggers, false);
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
  // Keeps its capacity between calls on the same thread, so repeated queries seldom allocate.
  thread_local std::vector<RaycastHit> hits;
  pw().raycastAll(origin, direction, maxDistance, layerMask, triggers, hits, buffer.size());
  // The limit passed above keeps `hits` within the buffer, which this loop counts on.
  for (size_t i = 0; i < hits.size(); ++i) buffer[i] = hits[i];
  return static_cast<int>(hits.size());
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
  std::vector<Collider*> out;
  pw().overlapSphere(center, radius, layerMask, triggers, out);
  return out;
}

void Physics::overlapSphere(const Vec3& center, float radius, std::vector<Collider*>& colliders,
                            std::vector<SceneObject*>& objects, uint32_t layerMask, QueryTriggers triggers) {
  // SIZE_MAX means no limit; it is spelled out only to reach the last parameter.
  pw().overlapSphere(center, radius, layerMask, triggers, colliders, SIZE_MAX, &objects);
}

bool Physics::sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                          QueryTriggers triggers) {
  return pw().sphereHolds(c, center, radius, layerMask, triggers);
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

// Layers 0 and 3 give 1 | 8 = 9. An empty list, or one of unknown names only, gives 0, a mask
// without layers.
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
