#pragma once
// Map-side navigation components: the surface marker on a map's root and doors.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace hv {

// On a map's root: the navigation mesh is built from the loaded scenes' static
// colliders at the next physics step after it is enabled, and again when it goes
// (so an unloaded map leaves no surface behind).
class NavMeshSurface : public Component {
  HV_CLASS(NavMeshSurface, Component)
 public:
  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<NavMeshSurface>& c);
};

// A doorway. Its box (center and size in the object's frame, only its yaw
// counts) keeps the doorway's polygons apart in the mesh; the door's own colliders
// are left out of the mesh. Paths run through a closed door, but a walker stops at
// it and waits until it opens. A disabled door stands open.
class NavDoor : public Component {
  HV_CLASS(NavDoor, Component)
 public:
  Vec3 center{0, 0, 0};
  Vec3 size{10, 14, 2};
  bool isOpen = false;

  void open() { isOpen = true; }
  void close() { isOpen = false; }
  // World-space box of the doorway, axis-aligned.
  void worldBox(Vec3& center, Vec3& halfExtents) const;

  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<NavDoor>& c);
};

}  // namespace hv
