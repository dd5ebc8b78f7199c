#pragma once
// The skill panel: one row (a button with a label somewhere under it) per skill of
// the saved creature. Rows are the panel's children, laid out in the scene; the
// row index is the skill index. After every frame's updates the panel mirrors
// the saved creature, so saving another one re-labels it in the same frame.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Button;
}

namespace Halvane {

class IOBXSkillRequest;
class OBXSkillNode;

class SkillsList : public hv::Component {
  HV_CLASS(SkillsList, hv::Component)
 public:
  // The number of rows.
  uint8_t content_size() const;

  // A press on row `id` uses skill `id` of the saved creature, if it has one.
  void ButtonsTaskCreate(hv::ui::Button& button, uint8_t id);
  // Shows and labels one row per skill of the saved creature; the other rows stay
  // hidden (all of them with nothing saved or a saved object without skills).
  void SetListCount();

  // A row's label: the skill's name, then whether it can be used.
  static std::string RowText(const std::string& name, bool reloading);

  void start() override;
  void lateUpdate() override;

  static void reflect(hv::ClassBuilder<SkillsList>&) {}

 private:
  static IOBXSkillRequest* savedSkills();
};

}  // namespace Halvane
