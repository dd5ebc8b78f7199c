#pragma once
// Feedback of the gameplay view: the touch marker with the camera's mode, the
// pointer image, the position jitter, the motion-blur switch, and the ray helper.
#include <array>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Camera;
class TemporalAntialiasing;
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

// The pointer image: follows the mouse (or the first touch) and shows one of two pictures.
class Cursor_move : public hv::Component {
  HV_CLASS(Cursor_move, hv::Component)
 public:
  static hv::Ref<Cursor_move> CM_stat;

  hv::Ref<hv::ui::RectTransform> m_ParentRect;
  hv::Ref<hv::Camera> m_Camera;
  hv::Ref<hv::ui::RectTransform> m_ImageRect;
  std::array<hv::SpriteRef, 2> m_Sprite{};
  int32_t CursorModes = 0;

  int32_t CursorFunctionModes() const { return CursorModes; }
  // Shows m_Sprite[mode] on its own image; a mode without a picture is ignored.
  void CursorFunctionModes(int32_t mode);
  static void SetCursorMode(int32_t mode);

  void start() override;
  void onEnable() override;
  void onDisable() override;
  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<Cursor_move>& c) {
    c.field("m_ParentRect", &Cursor_move::m_ParentRect)
        .field("m_Camera", &Cursor_move::m_Camera)
        .field("m_ImageRect", &Cursor_move::m_ImageRect)
        .field("m_Sprite", &Cursor_move::m_Sprite)
        .field("CursorModes", &Cursor_move::CursorModes);
  }
};

// Now and then jumps a little away from where it started, always on the positive side.
class Shake : public hv::Component {
  HV_CLASS(Shake, hv::Component)
 public:
  hv::Vec3 StartPos{0, 0, 0};
  float SubstractorValue = 0.01f;
  int32_t randomForShake = 0;
  int32_t timer = 0;  // negative: no new draws

  void start() override;
  void update() override;
  static void reflect(hv::ClassBuilder<Shake>& c) {
    c.field("SubstractorValue", &Shake::SubstractorValue).field("timer", &Shake::timer);
  }
};

// On the camera: motion blur (the camera's temporal anti-aliasing) follows the
// "MBlur" setting; the settings window calls checkBlurOptions after a change.
class IfEnabledCameraShaking : public hv::Component {
  HV_CLASS(IfEnabledCameraShaking, hv::Component)
 public:
  static hv::Ref<IfEnabledCameraShaking> ifEnabledStatic;

  void start() override;
  void checkBlurOptions();
  static void reflect(hv::ClassBuilder<IfEnabledCameraShaking>& c) {
    c.method("checkBlurOptions", &IfEnabledCameraShaking::checkBlurOptions);
  }
};

// Shows its ray in the editor only; in the game it just checks for a camera.
class Raycast_mouse : public hv::Component {
  HV_CLASS(Raycast_mouse, hv::Component)
 public:
  hv::Ref<hv::Camera> _mainCamera;

  void start() override;
  static void reflect(hv::ClassBuilder<Raycast_mouse>&) {}
};

}  // namespace Halvane
