#pragma once
// The touch camera: reads the touch list every frame and turns each touch
// sequence into a pan, a zoom, a drag, a spawn tap or an interface touch; keeps the
// saved creature the other panels work on.
#include <array>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Camera;
namespace ui {
class Image;
}
}  // namespace hv

namespace Halvane {

enum class SettedMode : int32_t {
  None = 0,
  CameraMove = 1,
  ObjectMove = 2,
  CameraZoom = 3,
  ObjectSpawn = 4,
  InteractiveTip = 5,
  Awaiting = 6,
};

const char* SettedModeName(SettedMode m);

class CamMove_v2 : public hv::Component {
  HV_CLASS(CamMove_v2, hv::Component)
 public:
  static constexpr int kMaxTrackedTouches = 10;
  static constexpr float kStartFOV = 70;
  static constexpr float kMinFOV = 30;
  static constexpr float kMaxFOV = 70.4f;
  // Pinch gain: degrees of field of view per pixel of change in the fingers' half span.
  static constexpr float kZoomGain = 0.23f;
  // One wheel notch zooms as much as two fingers spreading this many pixels apart.
  static constexpr float kWheelNotchSpread = 40;
  // A spawn stands this far out from the tapped face, or further when the chosen
  // thing would otherwise reach back into it, leaving kSpawnClearance free.
  static constexpr float kSpawnOffset = 2;
  static constexpr float kSpawnClearance = 0.5f;
  // The follow aims this far above the saved creature's pivot, and never stands
  // the camera lower than kMinFollowEye above it: from lower down the floor it
  // stands on (and its marker) is seen edge on.
  static constexpr float kFollowLift = 5;
  static constexpr float kMinFollowEye = 4;
  // Find: the glide to the saved creature takes this long (seconds, unscaled).
  static constexpr float kFindGlideSeconds = 0.35f;
  // Pan glide: after the finger lifts the camera keeps its speed, losing it with
  // this time constant (seconds), and stops below kGlideStopSpeed (units a second).
  static constexpr float kPanGlideDecay = 0.22f;
  static constexpr float kGlideStopSpeed = 0.05f;
  // Wheel zoom keeps the point under the pointer; with nothing under it, a point
  // this far out along the pointer's ray.
  static constexpr float kWheelFallbackDepth = 40;
  // Settings of our own, read every frame (an absent key means the default):
  // "PanGlide" (0/1, default 1), "PanGain" (default cameraMoveSpeed) and
  // "ZoomGain" (default kZoomGain); gains outside these ranges are clamped.
  static constexpr float kMinPanGain = 10, kMaxPanGain = 1000;
  static constexpr float kMinZoomGain = 0.02f, kMaxZoomGain = 2;

  // Where a spawn of `chosen` goes for a hit seen along `rayDirection`: out along
  // the face towards the viewer, so that none of its colliders, under any yaw,
  // reaches into or past the face.
  static hv::Vec3 SpawnPoint(const hv::SceneObject& chosen, const hv::Vec3& hitPoint,
                             const hv::Vec3& hitNormal, const hv::Vec3& rayDirection);

  // The live controller, set on its first frame.
  static hv::Ref<CamMove_v2> staticCam;

  float minXdist = -100, maxXdist = 100;
  float minYdist = -100, maxYdist = 100;
  float cameraMoveSpeed = 125;
  float accelerometerSensitive = 4;
  SettedMode CameraMode = SettedMode::None;
  bool isUItouched = false;
  bool isWindowOpened = false;
  bool isManualMovement = false;
  bool IDontWannaSpawnObject = false;
  hv::Ref<hv::SceneObject> SelectedObject;
  hv::Ref<hv::SceneObject> SavedGameObject;
  hv::TemplateRef SpawningEffect;
  uint32_t layersToIgnore = 0xFFFFFFFFu;  // layers the drag ray may hit
  hv::Ref<hv::ui::Image> faderImg;

  // Snapshot taken whenever the number of fingers changes.
  float _tempFOV = kStartFOV;
  int32_t _tempTouchsCount = 0;
  hv::Ref<hv::Camera> _cameraV2;
  std::array<hv::Vec2, kMaxTrackedTouches> _touchIDPos{};
  hv::Vec3 _tempCameraPos{0, 0, 0};
  hv::Vec3 _tempDirectionRay{0, 0, 1};

  // Find glide: seconds since it began (negative when none), and its ends.
  float _findTime = -1;
  hv::Vec3 _findFrom{0, 0, 0}, _findTo{0, 0, 0};
  // Pan glide: the camera's speed while panning (smoothed), then while gliding.
  hv::Vec3 _panVelocity{0, 0, 0};
  hv::Vec3 _glideVelocity{0, 0, 0};

  // The controller's saved object, or null (no controller, nothing saved, or gone).
  static hv::SceneObject* Saved();

  // The pan and zoom gains and the pan glide switch, as the settings give them now.
  float PanGain() const;
  float ZoomGain() const;
  static bool PanGlideOn();

  // Where the camera stands (z kept) to show the saved creature in the middle of
  // the part of the screen no panel covers; the current position with nothing saved.
  hv::Vec3 FollowTarget() const;
  // Glides the camera to the saved creature (within the pan bounds); then the
  // usual rules take over again. Bound to the find button; F on a keyboard.
  void FindSaved();
  bool isFinding() const { return _findTime >= 0; }
  bool isGliding() const { return glm::length(_glideVelocity) > 0; }

  // Zooms by wheel notches (positive: in) towards a screen point: the camera
  // slides so that the thing under the point stays under it, within the pan bounds.
  void WheelZoom(float notches, hv::Vec2 pointer);

  void ClearReservedObj();
  void SetDarkScreen();
  void SetSpawnLock(bool locked);

  void start() override;
  void update() override;
  static void reflect(hv::ClassBuilder<CamMove_v2>& c);

 private:
  void TakeSnapshot(int touchCount);
  void ActOnMode(int touchCount);
  void ClassifyTouch();
  void EndSequence();
  void MovedValue();
  void CameraZoom();
  void MovedObjectValue();
  void SpawnSelectedObject();
  // Mouse wheel and keyboard: desktop extras that never touch the gesture state.
  void DesktopControls();
  void setFieldOfView(float fov);
  void clampToBounds(hv::Vec3& p) const;
  void StepGlides();
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::SettedMode, {"None", Halvane::SettedMode::None},
              {"CameraMove", Halvane::SettedMode::CameraMove},
              {"ObjectMove", Halvane::SettedMode::ObjectMove},
              {"CameraZoom", Halvane::SettedMode::CameraZoom},
              {"ObjectSpawn", Halvane::SettedMode::ObjectSpawn},
              {"InteractiveTip", Halvane::SettedMode::InteractiveTip},
              {"Awaiting", Halvane::SettedMode::Awaiting});
