#pragma once
// The part a dead body leaves behind when it goes (its blood).
#include "engine/core/component.h"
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

}  // namespace Halvane
