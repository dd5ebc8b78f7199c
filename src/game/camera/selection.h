#pragma once
// Views and controls of the catalogue choice beside the touch camera: the button
// that clears the choice, the row of recent choices and the label naming the choice.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Button;
class Text;
}  // namespace hv::ui

namespace Halvane {

// The clear-choice button: clears the choice when its panel starts and is greyed
// out while nothing is chosen. Its click is bound in the scene to
// SPAWN_lists.EraseSelectedObj.
class SelectObjButtonEraser : public hv::Component {
  HV_CLASS(SelectObjButtonEraser, hv::Component)
 public:
  hv::Ref<hv::ui::Button> btnSource;

  void start() override;
  void fixedUpdate() override;
  static void reflect(hv::ClassBuilder<SelectObjButtonEraser>& c) {
    c.field("btnSource", &SelectObjButtonEraser::btnSource);
  }
};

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

// The label naming the choice, "//[ name ]\\" or "//[ Object ]\\", and the hint
// under it: the translated text of the Localizator_OBX (on this object, else on
// textTutor's) while something is chosen, else "...".
class SelectedObj_texter : public hv::Component {
  HV_CLASS(SelectedObj_texter, hv::Component)
 public:
  hv::Ref<hv::ui::Text> texter;     // its own label, taken on the first frame when unset
  hv::Ref<hv::ui::Text> textTutor;  // carries a Localizator_OBX in menu mode

  void start() override;
  void update() override;
  static void reflect(hv::ClassBuilder<SelectedObj_texter>& c) {
    c.field("texter", &SelectedObj_texter::texter).field("textTutor", &SelectedObj_texter::textTutor);
  }
};

}  // namespace Halvane
