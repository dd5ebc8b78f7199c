/*
 * Writes the live catalogue's ArrayOffset into the text on its own object every frame, so the
 * read-out follows a scroll without being told of it.
 */
#include "game/catalogue/list_numb_ui.h"

#include <string>

#include "engine/core/scene_object.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(ListNumb_UI);

hv::ui::Text* ListNumb_UI::_text() const { return sceneObject().getComponent<hv::ui::Text>(); }

void ListNumb_UI::update() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  hv::ui::Text* label = _text();
  if (lists && label) label->text = "Offset : " + std::to_string(lists->ArrayOffset);
}

}  // namespace Halvane
