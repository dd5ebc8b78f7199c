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

  // The controller's saved object, or null (no controller, nothing saved, or gone).
  static hv::SceneObject* Saved();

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
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::SettedMode, {"None", Halvane::SettedMode::None},
              {"CameraMove", Halvane::SettedMode::CameraMove},
              {"ObjectMove", Halvane::SettedMode::ObjectMove},
              {"CameraZoom", Halvane::SettedMode::CameraZoom},
              {"ObjectSpawn", Halvane::SettedMode::ObjectSpawn},
              {"InteractiveTip", Halvane::SettedMode::InteractiveTip},
              {"Awaiting", Halvane::SettedMode::Awaiting});
