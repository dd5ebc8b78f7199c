#pragma once
// The row of the catalogue's recent choices.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Button;
}

namespace Halvane {

// The row of recent choices: button b's label (the text on its first child) names
// recent entry b, or "NULL" when that entry is gone. Buttons past the list keep
// their label. Each button is bound in the scene to
// SPAWN_lists.SelectByLastObjectList with its index.
class LastObjectsList : public hv::Component {
  HV_CLASS(LastObjectsList, hv::Component)
 public:
  std::vector<hv::Ref<hv::ui::Button>> buttons;

  void update() override;
  static void reflect(hv::ClassBuilder<LastObjectsList>& c) { c.field("buttons", &LastObjectsList::buttons); }
};

}  // namespace Halvane
