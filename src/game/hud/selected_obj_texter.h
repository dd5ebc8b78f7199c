#pragma once
// The label naming the catalogue's choice, and the hint under it.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Text;
}

namespace Halvane {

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
