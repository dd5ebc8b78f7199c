/*
 * Fills a fixed set of images from the saved creature's inventory when SlotsUpdate is called, not
 * every frame. onCreate collects the images and hides them; SlotsUpdate sets them and wakes
 * lateUpdate, which hides them and goes back to rest once _shownFor is no longer the saved
 * creature.
 */
#include "game/hud/item_slots.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/entities/alive_form.h"

namespace Halvane {

HV_REGISTER_COMPONENT(Item_slots);

namespace {

// Visibility is a scale of 1 or 0; the active flag is left alone, and a scale set in the scene is
// overwritten.
void show(hv::ui::Image& img, bool visible) {
  const float s = visible ? 1.f : 0.f;
  img.transform().setLocalScale({s, s, s});
}

}  // namespace

int Item_slots::IconIndex(const std::string& item) {
  if (item == "KeyCard") return 0;
  if (item == "Money") return 1;
  if (item == "Sigarette") return 2;
  if (item == "Beer") return 3;
  return -1;
}

void Item_slots::onCreate() {
  const hv::Transform& t = transform();
  for (size_t i = 0; i < kSlots; ++i) {
    _imga[i].reset();
    if (i >= t.childCount()) continue;
    hv::SceneObject& child = t.child(i).sceneObject();
    hv::ui::Image* img = child.getComponent<hv::ui::Image>();
    if (!img) img = child.getComponentInChildren<hv::ui::Image>(true);
    if (!img) continue;
    _imga[i] = img;
    show(*img, false);
  }
}

void Item_slots::hideAll() {
  for (const hv::Ref<hv::ui::Image>& ref : _imga)
    if (hv::ui::Image* img = ref.get()) show(*img, false);
  _shownFor.reset();
  rest(Hook::LateUpdate);
}

void Item_slots::lateUpdate() {
  const hv::SceneObject* shown = _shownFor.get();
  if (!shown || shown != CamMove_v2::Saved()) hideAll();
}

void Item_slots::SlotsUpdate() {
  hv::SceneObject* saved = CamMove_v2::Saved();
  const AliveFormFieldGetter record(saved ? saved->getComponent<IAliveForm>() : nullptr);
  if (!record) {
    hideAll();
    return;
  }
  _shownFor = saved;
  wake(Hook::LateUpdate);
  const auto& slots = record.form->InventorySlots;
  for (size_t i = 0; i < kSlots; ++i) {
    hv::ui::Image* img = _imga[i].get();
    if (!img) continue;
    const std::string& slot = slots[i];
    show(*img, !slot.empty());
    // The item name ends at the first '/': "Beer/2" gives "Beer" and icon 3. Without a '/', find
    // returns npos and substr keeps the whole string.
    const int icon = IconIndex(slot.substr(0, slot.find('/')));
    if (icon >= 0 && static_cast<size_t>(icon) < _sourca.size())
      img->sprite = _sourca[static_cast<size_t>(icon)];
  }
}

}  // namespace Halvane
