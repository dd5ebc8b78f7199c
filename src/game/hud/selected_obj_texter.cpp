/*
 * Refreshes two labels each frame from SPAWN_lists::Selected(). They are independent: with either
 * reference empty, the other label is still written.
 */
#include "game/hud/selected_obj_texter.h"

#include "engine/core/scene_object.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"
#include "game/localization/localizator_obx.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SelectedObj_texter);

void SelectedObj_texter::start() {
  if (!texter) texter = sceneObject().getComponent<hv::ui::Text>();
}

void SelectedObj_texter::update() {
  hv::SceneObject* chosen = SPAWN_lists::Selected();
  if (hv::ui::Text* tutor = textTutor.get()) {
    if (chosen) {
      auto* loc = sceneObject().getComponent<Localizator_OBX>();
      if (!loc) loc = tutor->sceneObject().getComponent<Localizator_OBX>();
      // With no localizer on either object the hint is blanked, so the dots of the unchosen state
      // do not linger beside a chosen name.
      tutor->text = loc ? loc->gettedText : std::string();
    } else {
      tutor->text = "...";
    }
  }
  if (hv::ui::Text* label = texter.get())
    label->text = chosen ? "//[ " + chosen->name() + " ]\\\\" : "//[ Object ]\\\\";
}

}  // namespace Halvane
