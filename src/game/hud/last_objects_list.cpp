/*
 * Copies the names of the catalogue's recent entries onto a row of buttons every frame. The list
 * belongs to the shared SPAWN_lists instance and is only read here; without that instance the
 * labels stay as they were.
 */
#include "game/hud/last_objects_list.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(LastObjectsList);

void LastObjectsList::update() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  if (!lists) return;
  const auto& recent = lists->lastSelectedList;
  if (recent.empty() || recent.size() > SPAWN_lists::kRecentCapacity) return;
  // Stops at the shorter list: 3 entries and 5 buttons write labels 0 to 2.
  for (size_t b = 0; b < recent.size() && b < buttons.size(); ++b) {
    hv::ui::Button* button = buttons[b].get();
    if (!button || button->transform().childCount() == 0) continue;
    hv::ui::Text* label = button->transform().child(0).sceneObject().getComponent<hv::ui::Text>();
    if (!label) continue;
    hv::SceneObject* entry = recent[b].get();
    label->text = entry ? entry->name() : "NULL";
  }
}

}  // namespace Halvane
