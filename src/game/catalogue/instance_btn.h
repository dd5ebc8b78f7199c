#pragma once
// The slot buttons of the catalogue grid.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Text;
}

namespace Halvane {

// One slot of the grid: offers entry SlotID + ArrayOffset of the current category.
// Its label is the text on the button's first child.
class Instance_BTN : public hv::Component {
  HV_CLASS(Instance_BTN, hv::Component)
 public:
  int32_t SlotID = 0;
  hv::Ref<hv::ui::Text> _text;  // taken on creation
  hv::TemplateRef gettedItem;   // what a press chooses; unset while the slot reads "Empty ID"

  void onCreate() override;
  void start() override;
  void update() override;
  void OnClick();
  static void reflect(hv::ClassBuilder<Instance_BTN>& c);
};

}  // namespace Halvane
