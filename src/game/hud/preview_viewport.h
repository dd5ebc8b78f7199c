#pragma once
// Keeps a camera's viewport on this interface element's rectangle, so the turning
// preview of the chosen entry draws inside its frame wherever the layout puts it;
// hides the camera's object while the element is hidden.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

class PreviewViewport : public hv::Component {
  HV_CLASS(PreviewViewport, hv::Component)
 public:
  hv::Ref<hv::SceneObject> camera;  // an object with a hv::Camera
  void lateUpdate() override;
  void onDisable() override;
  static void reflect(hv::ClassBuilder<PreviewViewport>& c);
};

}  // namespace Halvane
