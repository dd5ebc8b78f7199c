#include "game/camera/if_enabled_camera_shaking.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/settings_store.h"
#include "engine/render/effects.h"

namespace Halvane {

hv::Ref<IfEnabledCameraShaking> IfEnabledCameraShaking::ifEnabledStatic;
namespace {
const bool kShakingCleared = hv::clearedWithWorld([] { IfEnabledCameraShaking::ifEnabledStatic = {}; });
}  // namespace

void IfEnabledCameraShaking::start() {
  ifEnabledStatic = this;
  checkBlurOptions();
}

void IfEnabledCameraShaking::checkBlurOptions() {
  // The engine's one temporal effect stands for the jitter, velocity and
  // reprojection parts together; every such effect on the camera follows the setting.
  const bool on = hv::SettingsStore::instance().getInt("MBlur") == 1;
  for (hv::TemporalAntialiasing* blur : sceneObject().getComponents<hv::TemporalAntialiasing>())
    blur->setEnabled(on);
}

HV_REGISTER_COMPONENT(IfEnabledCameraShaking);

}  // namespace Halvane
