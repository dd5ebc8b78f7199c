#pragma once
// Cameras. Screen points are in pixels with (0, 0) at the bottom left of the
// window, as game engines count them (touch positions from the top must be
// flipped: y = screenHeight - y). A camera looks along its object's +z.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace hv {

struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};  // unit length
  Vec3 point(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags : uint8_t { Skybox, SolidColor, Depth, Nothing };

class Camera : public Component {
  HV_CLASS(Camera, Component)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  // Draw order: higher draws later, on top (a camera at depth 2048 covers the rest).
  float depth = 0;
  Vec4 rect{0, 0, 1, 1};  // viewport x, y, width, height as fractions of the screen, from the bottom left
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  int32_t cullingMask = -1;  // layers drawn

  // The first enabled camera tagged "MainCamera" in the current World, or null.
  static Camera* main();

  // Viewport in screen pixels (x, y from the bottom left, width, height).
  Vec4 pixelRect() const;
  float aspect() const;
  Mat4 viewMatrix() const;
  Mat4 projectionMatrix() const;
  Ray screenPointToRay(Vec2 pixels) const;
  // x, y in pixels from the bottom left; z the distance along the view direction.
  Vec3 worldToScreenPoint(const Vec3& world) const;
  // z is the distance in front of the camera.
  Vec3 screenToWorldPoint(const Vec3& screen) const;

  void onEnable() override;
  void onDisable() override;

  static void reflect(ClassBuilder<Camera>& c) {
    c.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("depth", &Camera::depth)
        .field("rect", &Camera::rect)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("clearFlags", &Camera::clearFlags)
        .field("cullingMask", &Camera::cullingMask);
  }
};

}  // namespace hv

HV_ENUM_NAMES(hv::CameraClearFlags, {"Skybox", hv::CameraClearFlags::Skybox},
              {"SolidColor", hv::CameraClearFlags::SolidColor}, {"Depth", hv::CameraClearFlags::Depth},
              {"Nothing", hv::CameraClearFlags::Nothing})
