#pragma once
// The touch camera: reads the touch list every frame and turns each touch
// sequence into a pan, a zoom, a drag, a spawn tap or an interface touch; keeps the
// saved creature the other panels work on.
#include <array>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"
#include "engine/core/ref.h"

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

  // The controller's saved object, or null (no controller, nothing saved, or gone).
  static hv::SceneObject* Saved();

  void ClearReservedObj();
  void SetDarkScreen();
  void SetSpawnLock(bool locked);

  static void reflect(hv::ClassBuilder<CamMove_v2>& c);
  // Component hooks, state fields (_tempFOV, _tempTouchsCount, _cameraV2,
  // _touchIDPos, _tempCameraPos, _tempDirectionRay) and the private steps (pan,
  // zoom, drag, spawn, classification) are added with the implementation.
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::SettedMode, {"None", Halvane::SettedMode::None},
              {"CameraMove", Halvane::SettedMode::CameraMove}, {"ObjectMove", Halvane::SettedMode::ObjectMove},
              {"CameraZoom", Halvane::SettedMode::CameraZoom}, {"ObjectSpawn", Halvane::SettedMode::ObjectSpawn},
              {"InteractiveTip", Halvane::SettedMode::InteractiveTip},
              {"Awaiting", Halvane::SettedMode::Awaiting});
