#include "game/hud/select_obj_button_eraser.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SelectObjButtonEraser);

void SelectObjButtonEraser::start() {
  btnSource = sceneObject().getComponent<hv::ui::Button>();
  if (SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get()) lists->SelectedInstance = {};
}

void SelectObjButtonEraser::fixedUpdate() {
  if (hv::ui::Button* button = btnSource.get()) button->interactable = SPAWN_lists::Selected() != nullptr;
}

// Paused, there are no physics steps: the button follows the choice every frame.
void SelectObjButtonEraser::update() {
  if (hv::Time::timeScale() <= 0) fixedUpdate();
}

}  // namespace Halvane
