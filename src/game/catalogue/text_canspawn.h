#pragma once
// The "cannot spawn here" label of the catalogue.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Marks the "cannot spawn here" label; holds its reference for the scene only.
class text_canspawn : public hv::Component {
  HV_CLASS(text_canspawn, hv::Component)
 public:
  hv::Ref<hv::SceneObject> texterUI_lockerTouch;
  static void reflect(hv::ClassBuilder<text_canspawn>& c) {
    c.field("texterUI_lockerTouch", &text_canspawn::texterUI_lockerTouch);
  }
};

}  // namespace Halvane
