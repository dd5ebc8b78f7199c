#pragma once
// The inventory panel of the saved creature: one icon per inventory slot.
#include <array>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class SceneObject;
namespace ui {
class Image;
}
}  // namespace hv

namespace Halvane {

class Item_slots : public hv::Component {
  HV_CLASS(Item_slots, hv::Component)
 public:
  static constexpr size_t kSlots = 10;

  // One image per inventory slot: the panel's children 0..9.
  std::array<hv::Ref<hv::ui::Image>, kSlots> _imga{};
  // Icons: 0 key card, 1 money, 2 cigarette, 3 beer.
  std::vector<hv::SpriteRef> _sourca;

  // The icon for an item name (a slot's first piece), or -1 for an item without one.
  static int IconIndex(const std::string& item);

  // Shows the saved creature's inventory: an image per filled slot with the icon
  // of its item, empty slots hidden. Bound to the interface; with nothing saved
  // (or nothing alive saved) every image hides.
  void SlotsUpdate();

  void onCreate() override;
  // The icons belong to the creature they were filled for: once it is no longer
  // the saved one (forgotten, gone), they hide. Rests while none is shown.
  void lateUpdate() override;

  static void reflect(hv::ClassBuilder<Item_slots>& c) {
    c.field("_sourca", &Item_slots::_sourca).method("SlotsUpdate", &Item_slots::SlotsUpdate);
  }

 private:
  void hideAll();

  hv::Ref<hv::SceneObject> _shownFor;  // whose inventory the icons show; empty: none
};

}  // namespace Halvane
