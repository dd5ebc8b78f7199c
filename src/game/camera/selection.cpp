/*
 * Keeps three pieces of interface in step with the catalogue by polling SPAWN_lists, so nothing
 * has to notify them of a change. Starting the eraser resets the shared choice, and the naming
 * label shows that on its next update.
 */
#include "game/camera/selection.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"
#include "game/localization/localizator.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SelectObjButtonEraser);
HV_REGISTER_COMPONENT(LastObjectsList);
HV_REGISTER_COMPONENT(SelectedObj_texter);

void SelectObjButtonEraser::start() {
  btnSource = sceneObject().getComponent<hv::ui::Button>();
  if (SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get()) lists->SelectedInstance = {};
}

void SelectObjButtonEraser::fixedUpdate() {
  if (hv::ui::Button* button = btnSource.get()) button->interactable = SPAWN_lists::Selected() != nullptr;
}

void LastObjectsList::update() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  if (!lists) return;
  const auto& recent = lists->lastSelectedList;
  // An empty list, or one longer than the capacity, leaves all labels as they were.
  if (recent.empty() || recent.size() > SPAWN_lists::kRecentCapacity) return;
  // Stops at the shorter of the two lists: with 3 recent entries and 5 buttons, only buttons 0 to
  // 2 are written.
  for (size_t b = 0; b < recent.size() && b < buttons.size(); ++b) {
    hv::ui::Button* button = buttons[b].get();
    if (!button || button->transform().childCount() == 0) continue;
    hv::ui::Text* label = button->transform().child(0).sceneObject().getComponent<hv::ui::Text>();
    if (!label) continue;
    hv::SceneObject* entry = recent[b].get();
    label->text = entry ? entry->name() : "NULL";
  }
}

void SelectedObj_texter::start() {
  if (!texter) texter = sceneObject().getComponent<hv::ui::Text>();
}

void SelectedObj_texter::update() {
  hv::SceneObject* chosen = SPAWN_lists::Selected();
  if (hv::ui::Text* tutor = textTutor.get()) {
    if (chosen) {
      // Looked up on each update while something is chosen, this object first. If neither object
      // has one, the hint becomes empty instead of keeping the dots.
      auto* loc = sceneObject().getComponent<Localizator_OBX>();
      if (!loc) loc = tutor->sceneObject().getComponent<Localizator_OBX>();
      tutor->text = loc ? loc->gettedText : std::string();
    } else {
      tutor->text = "...";
    }
  }
  if (hv::ui::Text* label = texter.get())
    label->text = chosen ? "//[ " + chosen->name() + " ]\\\\" : "//[ Object ]\\\\";
}

}  // namespace Halvane
