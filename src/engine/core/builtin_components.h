#pragma once
// Small general-purpose components that scenes and tools use: a lifetime, a
// spawner, a spinner. The demo scene is made of them.
#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {

// Destroys its object after a time drawn once in [minSeconds, maxSeconds] (game time).
class Lifetime : public Component {
  HV_CLASS(Lifetime, Component)
 public:
  float minSeconds = 1;
  float maxSeconds = 1;
  float remaining = 0;
  void onCreate() override;
  void update() override;
  static void reflect(ClassBuilder<Lifetime>& c);
};

// Spawns copies of a template at random points of a box (its own position as the
// centre), one every `interval` seconds while fewer than maxAlive are alive.
class Spawner : public Component {
  HV_CLASS(Spawner, Component)
 public:
  TemplateRef prefab;
  float interval = 1;
  int32_t maxAlive = 10;
  Vec3 halfExtents{10, 0, 10};
  float randomYaw = 360;
  void update() override;
  static void reflect(ClassBuilder<Spawner>& c);

 private:
  float timer_ = 0;
  std::vector<Ref<SceneObject>> spawned_;
};

// Loads further scenes additively when it comes alive, in order: a scene made of
// scenes (the showcase is the 3D world plus the interface).
class AdditiveScenes : public Component {
  HV_CLASS(AdditiveScenes, Component)
 public:
  std::vector<std::string> scenes;
  void onCreate() override;
  static void reflect(ClassBuilder<AdditiveScenes>& c);
};

// Turns its object by degreesPerSecond about the world axes.
class Spinner : public Component {
  HV_CLASS(Spinner, Component)
 public:
  Vec3 degreesPerSecond{0, 90, 0};
  void update() override;
  static void reflect(ClassBuilder<Spinner>& c);
};

}  // namespace hv
