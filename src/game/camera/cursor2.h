#pragma once
// The touch marker: follows a finger and names the camera's mode.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Camera;
namespace ui {
class Image;
class RectTransform;
class Text;
}  // namespace ui
}  // namespace hv

namespace Halvane {

// Follows one finger; after the finger lifts it fades out over 20 frames. Its
// label names the camera's current mode and fades with it. The marker's anchors
// sit at the centre of CanvasRect, whose pivot is its centre.
class Cursor2 : public hv::Component {
  HV_CLASS(Cursor2, hv::Component)
 public:
  static constexpr float kFadeStep = 0.05f;

  int32_t idOfTouch = 0;
  hv::Ref<hv::Camera> ThisCamera;
  hv::Ref<hv::ui::RectTransform> CanvasRect;
  hv::Ref<hv::ui::Text> tSource;
  hv::Ref<hv::ui::Image> iSource;
  hv::Ref<hv::ui::RectTransform> rect;
  float aChannel = 0;

  void start() override;
  void update() override;
  static void reflect(hv::ClassBuilder<Cursor2>& c) {
    c.field("idOfTouch", &Cursor2::idOfTouch)
        .field("ThisCamera", &Cursor2::ThisCamera)
        .field("CanvasRect", &Cursor2::CanvasRect);
  }
};

}  // namespace Halvane
