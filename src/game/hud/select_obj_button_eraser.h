#pragma once
// The button that clears the catalogue's choice.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Button;
}

namespace Halvane {

// The clear-choice button: clears the choice when its panel starts and is greyed
// out while nothing is chosen (checked every physics step, and every frame while
// the game is paused). Its click is bound in the scene to
// SPAWN_lists.EraseSelectedObj.
class SelectObjButtonEraser : public hv::Component {
  HV_CLASS(SelectObjButtonEraser, hv::Component)
 public:
  hv::Ref<hv::ui::Button> btnSource;

  void start() override;
  void fixedUpdate() override;
  void update() override;
  static void reflect(hv::ClassBuilder<SelectObjButtonEraser>& c) {
    c.field("btnSource", &SelectObjButtonEraser::btnSource);
  }
};

}  // namespace Halvane
