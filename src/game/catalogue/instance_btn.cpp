#include "game/catalogue/instance_btn.h"

#include "engine/core/scene_object.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(Instance_BTN);

namespace {

// The text label on the first child of obj, or null.
hv::ui::Text* firstChildLabel(const hv::SceneObject& obj) {
  const hv::Transform& t = obj.transform();
  if (t.childCount() == 0) return nullptr;
  return t.child(0).sceneObject().getComponent<hv::ui::Text>();
}

}  // namespace

void Instance_BTN::reflect(hv::ClassBuilder<Instance_BTN>& c) {
  c.field("SlotID", &Instance_BTN::SlotID)
      .field("gettedItem", &Instance_BTN::gettedItem)
      .method("OnClick", &Instance_BTN::OnClick);
}

void Instance_BTN::onCreate() { _text = firstChildLabel(sceneObject()); }

void Instance_BTN::start() {
  // Once per slot: a copied slot gets its own listener from its own start.
  if (auto* button = sceneObject().getComponent<hv::ui::Button>()) {
    hv::Ref<Instance_BTN> self(this);
    button->onClick.addListener([self] {
      if (Instance_BTN* slot = self.get()) slot->OnClick();
    });
  }
}

void Instance_BTN::update() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  hv::ui::Text* label = _text.get();
  if (!lists || !label) return;
  const auto& list = lists->listOf(lists->ArrayMode);
  const int64_t index = int64_t{SlotID} + lists->ArrayOffset;
  if (index >= 0 && index < static_cast<int64_t>(list.size())) {
    const hv::TemplateRef& entry = list[static_cast<size_t>(index)];
    if (hv::SceneObject* obj = entry.get()) {
      label->text = obj->name();
      label->color = hv::Color(1, 1, 1, 1);
      gettedItem = entry;
      return;
    }
  }
  label->text = "Empty ID";
  label->color = hv::Color(1, 0, 0, 1);
  gettedItem = {};
}

void Instance_BTN::OnClick() {
  // An empty slot offers nothing: the press keeps the current choice, so a missed
  // slot never swaps what the next tap spawns for something the player cannot see.
  if (!gettedItem.get()) return;
  if (SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get()) lists->SelectedInstance = gettedItem;
}

}  // namespace Halvane
