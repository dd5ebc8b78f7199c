#pragma once
// The props a person's animation events show in the hand.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class SceneObject;
}  // namespace hv

namespace Halvane {

// On a person's model: food and newspaper props shown in the hand.
class dclassItemAnimations : public hv::Component {
  HV_CLASS(dclassItemAnimations, hv::Component)
 public:
  std::vector<hv::Ref<hv::SceneObject>> propsInHand;
  hv::Ref<hv::SceneObject> GasetaInHand;

  // 1 shows, any other value hides.
  void TakeGaseta(int truefalser);
  // Shows or hides one prop picked at random; an empty pick does nothing.
  void TakeEat(int truefalser);

  static void reflect(hv::ClassBuilder<dclassItemAnimations>& c) {
    c.field("propsInHand", &dclassItemAnimations::propsInHand)
        .field("GasetaInHand", &dclassItemAnimations::GasetaInHand)
        .method("TakeGaseta", &dclassItemAnimations::TakeGaseta)
        .method("TakeEat", &dclassItemAnimations::TakeEat);
  }
};

}  // namespace Halvane
