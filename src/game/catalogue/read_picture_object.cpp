/*
 * Shows the picture named after the chosen template's root, reading the choice after the delay and
 * not at the moment of enabling.
 */
#include "game/catalogue/read_picture_object.h"

#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui.h"
#include "game/catalogue/catalogue_pictures.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(ReadPictureObject);

void ReadPictureObject::onEnable() { startRoutine(loadLater()); }

hv::Task ReadPictureObject::loadLater() {
  // LoadPicture does nothing while imgSource is unset, so the image is taken before the wait.
  imgSource = sceneObject().getComponent<hv::ui::Image>();
  co_await hv::waitMs(kDelayMs);
  LoadPicture();
  co_await hv::nextFrame();
}

void ReadPictureObject::LoadPicture() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  hv::SceneObject* chosen = lists ? lists->SelectedInstance.get() : nullptr;
  hv::ui::Image* img = imgSource.get();
  if (!chosen || !img) return;
  showPicture(*img, chosen->name());
}

}  // namespace Halvane
