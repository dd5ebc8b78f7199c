/*
 * Mirrors the saved creature's skills onto a fixed set of rows and passes presses back to them.
 * start gives each row's button its listener once; lateUpdate then decides which rows show, with
 * what text and colour. Both directions go through savedSkills(), which looks the creature up
 * afresh, so no pointer to a creature or skill is kept between frames.
 */
#include "game/hud/skills_list.h"

#include <algorithm>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/skills/obx_skill_node.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SkillsList);

namespace {

const hv::Color kReloadingColor{1, 0, 0, 1};
const hv::Color kAvailableColor{1, 1, 1, 1};

}  // namespace

uint8_t SkillsList::content_size() const {
  // The cap keeps the count from wrapping: 300 children would otherwise become 44. It also lets
  // loops with a uint8_t index reach their end.
  return static_cast<uint8_t>(std::min<size_t>(transform().childCount(), 255));
}

std::string SkillsList::RowText(const std::string& name, bool reloading) {
  return name + " \n " + (reloading ? "Reloading" : "Available");
}

IOBXSkillRequest* SkillsList::savedSkills() {
  hv::SceneObject* saved = CamMove_v2::Saved();
  return saved ? saved->getComponent<IOBXSkillRequest>() : nullptr;
}

void SkillsList::start() {
  const uint8_t rows = content_size();
  for (uint8_t id = 0; id < rows; ++id) {
    hv::SceneObject& row = transform().child(id).sceneObject();
    hv::ui::Button* button = row.getComponent<hv::ui::Button>();
    if (!button) button = row.getComponentInChildren<hv::ui::Button>(true);
    if (button) ButtonsTaskCreate(*button, id);
  }
}

void SkillsList::ButtonsTaskCreate(hv::ui::Button& button, uint8_t id) {
  // Only the row number is captured, so a press acts on whoever is saved at that moment, not on
  // the creature saved when the listener was made.
  button.onClick.addListener([id] {
    IOBXSkillRequest* owner = savedSkills();
    if (!owner) return;
    const auto& skills = owner->skills();
    // The creature may have fewer skills than there are rows, or a null entry; the press then does
    // nothing.
    if (id < skills.size() && skills[id]) skills[id]->UseSkill();
  });
}

void SkillsList::lateUpdate() { SetListCount(); }

void SkillsList::SetListCount() {
  const IOBXSkillRequest* owner = savedSkills();
  // Takes the place of the skills when there is no owner, so the loop below hides the rows without
  // a separate case.
  static const std::vector<std::shared_ptr<OBXSkillNode>> kNone;
  const auto& skills = owner ? owner->skills() : kNone;
  const uint8_t rows = content_size();
  for (uint8_t i = 0; i < rows; ++i) {
    hv::SceneObject& row = transform().child(i).sceneObject();
    const OBXSkillNode* skill = i < skills.size() ? skills[i].get() : nullptr;
    // Only a change of state is applied, so a row that stays shown is not
    // switched off and on (which would drop a press in progress).
    if (row.activeSelf() != (skill != nullptr)) row.setActive(skill != nullptr);
    if (!skill) continue;
    if (hv::ui::Text* label = row.getComponentInChildren<hv::ui::Text>(true)) {
      label->text = RowText(skill->name, skill->isReload);
      label->color = skill->isReload ? kReloadingColor : kAvailableColor;
    }
  }
}

}  // namespace Halvane
