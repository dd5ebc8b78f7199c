/*
 * Ties the map-side components to the navigation service: a surface asks for a build when it comes
 * and again when it goes, a door is registered while enabled. Disabling looks the service up and
 * does nothing when it gets null.
 */
#include "engine/nav/nav_components.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_world.h"

namespace hv {

HV_REGISTER_COMPONENT(NavMeshSurface);
HV_REGISTER_COMPONENT(NavDoor);

void NavMeshSurface::reflect(ClassBuilder<NavMeshSurface>&) {}

void NavMeshSurface::onEnable() { sceneObject().world().service<NavWorld>().requestBuild(); }

void NavMeshSurface::onDisable() {
  if (NavWorld* nav = sceneObject().world().findService<NavWorld>()) nav->requestBuild();
}

void NavDoor::reflect(ClassBuilder<NavDoor>& c) {
  c.field("center", &NavDoor::center).field("size", &NavDoor::size).field("isOpen", &NavDoor::isOpen);
}

void NavDoor::worldBox(Vec3& outCenter, Vec3& halfExtents) const {
  const Transform& t = transform();
  outCenter = t.transformPoint(center);
  // The absolute value keeps the extents positive under a mirroring scale.
  const Vec3 h = glm::abs(size * t.lossyScale()) * 0.5f;
  // Only the yaw counts: the box turned about y, then boxed again.
  const Vec3 f = t.forward();
  const float len = std::sqrt(f.x * f.x + f.z * f.z);
  // Facing along x, c is 0 and s is 1, so half extents (5, 7, 1) become (1, 7, 5). Looking
  // straight up or down leaves no yaw to divide by, and the box stays unturned.
  const float c = len > 1e-6f ? std::abs(f.z / len) : 1.0f;
  const float s = len > 1e-6f ? std::abs(f.x / len) : 0.0f;
  halfExtents = Vec3(h.x * c + h.z * s, h.y, h.x * s + h.z * c);
}

void NavDoor::onEnable() { sceneObject().world().service<NavWorld>().addDoor(*this); }

void NavDoor::onDisable() {
  if (NavWorld* nav = sceneObject().world().findService<NavWorld>()) nav->removeDoor(*this);
}

}  // namespace hv
