#pragma once
// Small transform helpers of dead bodies, bullets and decoration.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class SceneObject;
}

namespace Halvane {

// Leaves a part behind (blood under a dead body): after TimerToUntie seconds the
// part is moved to the scene root with scale (1, 1, 1).
class UntieChild : public hv::Component {
  HV_CLASS(UntieChild, hv::Component)
 public:
  float TimerToUntie = 0;
  hv::Ref<hv::SceneObject> UntieChildObject;

  void onCreate() override;
  void UntieMeyhod();
  static void reflect(hv::ClassBuilder<UntieChild>& c) {
    c.field("TimerToUntie", &UntieChild::TimerToUntie)
        .field("UntieChildObject", &UntieChild::UntieChildObject)
        .method("UntieMeyhod", &UntieChild::UntieMeyhod);
  }
};

// Eases towards ToTransform by the fraction Speed after every frame.
class MoveToPoint : public hv::Component {
  HV_CLASS(MoveToPoint, hv::Component)
 public:
  hv::Vec3 ToTransform{0, 0, 0};
  float Speed = 0;

  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<MoveToPoint>& c) {
    c.field("ToTransform", &MoveToPoint::ToTransform).field("Speed", &MoveToPoint::Speed);
  }
};

// Counts TimerToDie down by 0.05 per physics step; at 0 spawns SpawnAfterDie (if
// set) in its place, unrotated, and destroys its object.
class DestroyTimer : public hv::Component {
  HV_CLASS(DestroyTimer, hv::Component)
 public:
  float TimerToDie = 0;
  hv::TemplateRef SpawnAfterDie;

  void fixedUpdate() override;
  void KillThis();
  static void reflect(hv::ClassBuilder<DestroyTimer>& c) {
    c.field("TimerToDie", &DestroyTimer::TimerToDie)
        .field("SpawnAfterDie", &DestroyTimer::SpawnAfterDie)
        .method("KillThis", &DestroyTimer::KillThis);
  }

 private:
  bool killed_ = false;
};

struct Vector3Extension {
  static hv::Vec3 WithZ(const hv::Vec3& v, float z) { return {v.x, v.y, z}; }
};

}  // namespace Halvane
