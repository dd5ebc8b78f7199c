/*
 * Gives the touch camera its shared access point, mode names and reflected members. Saved() goes
 * through staticCam to that controller's SavedGameObject, and ClearReservedObj() empties the same
 * reference, so a later Saved() returns null until something is saved again.
 */
#include "game/camera/cam_move.h"

#include "engine/core/scene_object.h"
#include "engine/ui/ui.h"

namespace Halvane {

hv::Ref<CamMove_v2> CamMove_v2::staticCam;

const char* SettedModeName(SettedMode m) {
  switch (m) {
    case SettedMode::None: return "None";
    case SettedMode::CameraMove: return "CameraMove";
    case SettedMode::ObjectMove: return "ObjectMove";
    case SettedMode::CameraZoom: return "CameraZoom";
    case SettedMode::ObjectSpawn: return "ObjectSpawn";
    case SettedMode::InteractiveTip: return "InteractiveTip";
    case SettedMode::Awaiting: return "Awaiting";
  }
  // Reached only by a value outside the enumerators, such as 7 cast to SettedMode; without a
  // default case, compilers can warn when a new mode is not handled.
  return "None";
}

// Running state such as CameraMode and SavedGameObject is not registered here.
void CamMove_v2::reflect(hv::ClassBuilder<CamMove_v2>& c) {
  c.field("minXdist", &CamMove_v2::minXdist)
      .field("maxXdist", &CamMove_v2::maxXdist)
      .field("minYdist", &CamMove_v2::minYdist)
      .field("maxYdist", &CamMove_v2::maxYdist)
      .field("cameraMoveSpeed", &CamMove_v2::cameraMoveSpeed)
      .field("accelerometerSensitive", &CamMove_v2::accelerometerSensitive)
      .field("SpawningEffect", &CamMove_v2::SpawningEffect)
      .field("layersToIgnore", &CamMove_v2::layersToIgnore)
      .field("faderImg", &CamMove_v2::faderImg)
      .method("ClearReservedObj", &CamMove_v2::ClearReservedObj)
      .method("SetDarkScreen", &CamMove_v2::SetDarkScreen);
}

hv::SceneObject* CamMove_v2::Saved() {
  CamMove_v2* cam = staticCam.get();
  return cam ? cam->SavedGameObject.get() : nullptr;
}

void CamMove_v2::ClearReservedObj() { SavedGameObject.reset(); }

void CamMove_v2::SetDarkScreen() {
  // Only alpha changes, so the image keeps its own colour; with no image the call does nothing.
  if (hv::ui::Image* img = faderImg.get()) img->color.a = 1;
}

// Kept for the interface's binding; nothing reads the flag.
void CamMove_v2::SetSpawnLock(bool) {}

HV_REGISTER_COMPONENT(CamMove_v2);

}  // namespace Halvane
