#pragma once
// Bullets: each resolves its flight with one ray at once.
#include <cstddef>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class SceneObject;
}  // namespace hv

namespace Halvane {

using RealeaseDelegate = void (*)(class Bullet_AI&);

// On the bullet template: child 0 is the bullet's body, child 1 its tracer.
class Bullet_AI : public hv::Component {
  HV_CLASS(Bullet_AI, hv::Component)
 public:
  static constexpr size_t kTracerChild = 1;

  hv::Ref<hv::SceneObject> CurrentVictim;
  int32_t damage = 0;

  // The bullet's flight: detach the tracer, cast one ray along the bullet's forward,
  // stick to what it hits, and hurt it when it is alive.
  void Releasation();
  // Raises the release callback bound on creation.
  void isRealeasation() {
    if (release_) release_(*this);
  }

  static void reflect(hv::ClassBuilder<Bullet_AI>& c) {
    c.field("CurrentVictim", &Bullet_AI::CurrentVictim)
        .field("damage", &Bullet_AI::damage)
        .method("Releasation", &Bullet_AI::Releasation);
  }

 private:
  static void releaseSelf(Bullet_AI& b) { b.Releasation(); }
  RealeaseDelegate release_ = &Bullet_AI::releaseSelf;  // bound from the start
};

}  // namespace Halvane
