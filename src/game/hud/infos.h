#pragma once
// The information label of the saved creature: name, surname, age, health and
// armour, or an invitation to pick someone.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class SceneObject;
namespace ui {
class Text;
}
}  // namespace hv

namespace Halvane {

class Infos : public hv::Component {
  HV_CLASS(Infos, hv::Component)
 public:
  // Empty: the label on this object.
  hv::Ref<hv::ui::Text> AliveFormInformation;

  // What the label reads for `selected` (null: nothing saved).
  static std::string Describe(const hv::SceneObject* selected);

  void onCreate() override;
  void update() override;

  static void reflect(hv::ClassBuilder<Infos>& c);
};

}  // namespace Halvane
