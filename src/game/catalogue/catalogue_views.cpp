/*
 * Connects the catalogue interface to the one shared SPAWN_lists object, which holds the list
 * mode, the scroll offset and the current choice. Mode and scroll buttons write the first two, and
 * slots read them on each update to find their entry. A click on a slot stores its entry as the
 * choice, which the preview turns into a mesh when CheckBroObject is called. The views hold no
 * copy of the mode or offset, and each method looks the catalogue up afresh and does nothing
 * without it.
 */
#include "game/catalogue/catalogue_views.h"

#include <algorithm>
#include <string>

#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"
#include "game/ui/sound_on_click.h"

namespace Halvane {

HV_REGISTER_COMPONENT(Instance_BTN);
HV_REGISTER_COMPONENT(BTN_UpToDown);
HV_REGISTER_COMPONENT(ViewModel);
HV_REGISTER_COMPONENT(ListNumb_UI);
HV_REGISTER_COMPONENT(SetArrayMode_HUD);
HV_REGISTER_COMPONENT(text_canspawn);

namespace {

// The text label on the first child of obj, or null.
hv::ui::Text* firstChildLabel(const hv::SceneObject& obj) {
  const hv::Transform& t = obj.transform();
  if (t.childCount() == 0) return nullptr;
  return t.child(0).sceneObject().getComponent<hv::ui::Text>();
}

void playCameraSound(int sampleID) {
  if (SoundOnClick* sounds = SoundOnClick::onMainCamera()) sounds->PlaySound(sampleID);
}

}  // namespace

// --- Instance_BTN -----------------------------------------------------------

void Instance_BTN::reflect(hv::ClassBuilder<Instance_BTN>& c) {
  c.field("SlotID", &Instance_BTN::SlotID)
      .field("gettedItem", &Instance_BTN::gettedItem)
      .method("OnClick", &Instance_BTN::OnClick);
}

// The label is found once, here; a slot whose first child has no text stays unlabelled, and update
// returns early for it.
void Instance_BTN::onCreate() { _text = firstChildLabel(sceneObject()); }

void Instance_BTN::start() {
  // Once per slot: a copied slot gets its own listener from its own start.
  if (auto* button = sceneObject().getComponent<hv::ui::Button>()) {
    // The listener holds a Ref and tests it on each click, so a click arriving after the slot is
    // gone does nothing.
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
  // Added in 64 bits so that a large SlotID plus the offset cannot overflow. Slot 3 at offset 10
  // reads entry 13.
  const int64_t index = int64_t{SlotID} + lists->ArrayOffset;
  if (index >= 0 && index < static_cast<int64_t>(list.size())) {
    const hv::TemplateRef& entry = list[static_cast<size_t>(index)];
    if (hv::SceneObject* obj = entry.get()) {
      label->text = obj->name();
      label->color = hv::Color(1, 1, 1, 1);
      // Stores the entry itself, not its index, so later scrolling or a mode change does not alter
      // what has already been picked.
      gettedItem = entry;
      return;
    }
  }
  // Reached both when the index lies outside the list and when the entry's object no longer
  // resolves.
  label->text = "Empty ID";
  label->color = hv::Color(1, 0, 0, 1);
}

// Passes on the entry that update stored last; no index is worked out at click time.
void Instance_BTN::OnClick() {
  if (SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get()) lists->SelectedInstance = gettedItem;
}

// --- BTN_UpToDown -----------------------------------------------------------

void BTN_UpToDown::reflect(hv::ClassBuilder<BTN_UpToDown>& c) {
  c.field("whatSoundPlayByCameraMain", &BTN_UpToDown::whatSoundPlayByCameraMain)
      .field("offsetScale", &BTN_UpToDown::offsetScale)
      .field("delaySpeed", &BTN_UpToDown::delaySpeed)
      .method("ArraySetUp", &BTN_UpToDown::ArraySetUp)
      .method("ArraySetDown", &BTN_UpToDown::ArraySetDown);
}

// Each call starts a separate routine without stopping earlier ones, so two quick presses of 5
// steps can move the window by 10.
void BTN_UpToDown::ArraySetUp() { startRoutine(scrollUp()); }
void BTN_UpToDown::ArraySetDown() { startRoutine(scrollDown()); }

// Each step looks the catalogue up again: the scene may have gone meanwhile.
hv::Task BTN_UpToDown::scrollDown() {
  for (int32_t i = 0; i < offsetScale; ++i) {
    co_await hv::waitMs(delaySpeed);
    SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) co_return;
    // The offset is held between 0 and kMaxOffset, whatever the length of the current list. Once
    // at the limit, the remaining steps still wait and play their sound.
    lists->ArrayOffset = std::clamp(lists->ArrayOffset + 1, 0, SPAWN_lists::kMaxOffset);
    playCameraSound(whatSoundPlayByCameraMain);
  }
  co_await hv::nextFrame();
}

hv::Task BTN_UpToDown::scrollUp() {
  for (int32_t i = 0; i < offsetScale; ++i) {
    SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) co_return;
    // Tested before the wait, so a press at the top answers at once with its own sound and ends
    // the loop.
    if (lists->ArrayOffset == 0) {
      playCameraSound(kTopSound);
      break;
    }
    co_await hv::waitMs(delaySpeed);
    // The pointer fetched before the wait may be stale by now, so it has to be fetched again
    // before the write.
    lists = SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) co_return;
    lists->ArrayOffset = std::clamp(lists->ArrayOffset - 1, 0, SPAWN_lists::kMaxOffset);
    playCameraSound(whatSoundPlayByCameraMain);
  }
  co_await hv::nextFrame();
}

// --- ViewModel --------------------------------------------------------------

hv::Ref<ViewModel> ViewModel::ViewModelStatic;
namespace {
// Without this the static would go on referring to the preview of a world that has been cleared.
const bool kPreviewCleared = hv::clearedWithWorld([] { ViewModel::ViewModelStatic = {}; });
}  // namespace

void ViewModel::reflect(hv::ClassBuilder<ViewModel>& c) {
  c.field("bro", &ViewModel::bro)
      .method("CheckBroObject", &ViewModel::CheckBroObject)
      .method("SearchMesh", &ViewModel::SearchMesh);
}

// The preview created last becomes the shared one. Both components are looked up only here, and
// without a MeshFilter the mesh methods leave the preview alone.
void ViewModel::onCreate() {
  ViewModelStatic = this;
  MFilter = sceneObject().getComponent<hv::MeshFilter>();
  MRenderer = sceneObject().getComponent<hv::MeshRenderer>();
}

void ViewModel::update() {
  transform().rotate(hv::Vec3(kTurnDegrees, kTurnDegrees, kTurnDegrees));
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  // Handles only the case of no choice, putting the error mesh back on each update. A new choice
  // does not replace that mesh here; it takes a call to CheckBroObject.
  if (lists && !lists->SelectedInstance.get()) ERRORModel(lists->ErrorModel);
}

void ViewModel::CheckBroObject() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  // With nothing chosen, bro keeps its former value and the mesh is not searched again.
  if (!lists || !lists->SelectedInstance.get()) return;
  bro = lists->SelectedInstance;
  SearchMesh();
}

// Copies the first mesh found on the object or its first descendants into the preview, and keeps
// the present mesh when there is none.
void ViewModel::SearchMesh() {
  hv::MeshFilter* preview = MFilter.get();
  hv::SceneObject* root = bro.get();
  if (!preview || !root) return;
  // The object, its first child, that child's first child.
  hv::SceneObject* chain[3] = {root, nullptr, nullptr};
  // Follows first children only. A root without children gives root, null, null, and the null
  // links are skipped below.
  for (int i = 1; i < 3; ++i) {
    hv::SceneObject* prev = chain[i - 1];
    if (prev && prev->transform().childCount() > 0) chain[i] = &prev->transform().child(0).sceneObject();
  }
  // Plain meshes are tried on all three levels before any skinned one, so a MeshFilter on the
  // grandchild wins over a skinned mesh on the root.
  for (hv::SceneObject* o : chain)
    if (o)
      if (auto* f = o->getComponent<hv::MeshFilter>(); f && f->mesh.isSet()) {
        preview->mesh = f->mesh;
        return;
      }
  for (hv::SceneObject* o : chain)
    if (o)
      if (auto* s = o->getComponent<hv::SkinnedMeshRenderer>(); s && s->sharedMesh.isSet()) {
        preview->mesh = s->sharedMesh;
        return;
      }
}

// Looks at the model object alone, without going down to its children as SearchMesh does.
void ViewModel::ERRORModel(const hv::TemplateRef& model) {
  hv::MeshFilter* preview = MFilter.get();
  hv::SceneObject* obj = model.get();
  if (!preview || !obj) return;
  if (auto* f = obj->getComponent<hv::MeshFilter>()) preview->mesh = f->mesh;
}

// --- ListNumb_UI, SetArrayMode_HUD ------------------------------------------

hv::ui::Text* ListNumb_UI::_text() const { return sceneObject().getComponent<hv::ui::Text>(); }

void ListNumb_UI::update() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  hv::ui::Text* label = _text();
  if (lists && label) label->text = "Offset : " + std::to_string(lists->ArrayOffset);
}

namespace {
// Leaves the offset as it is: switching at offset 20 to a list of 12 entries puts slot 0 past its
// end until the window is scrolled back.
void setMode(ArraySPAWNLIST mode) {
  if (SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get()) lists->ArrayMode = mode;
}
}  // namespace

void SetArrayMode_HUD::SetProp_MODE() { setMode(ArraySPAWNLIST::Prop); }
void SetArrayMode_HUD::SetNPC_MODE() { setMode(ArraySPAWNLIST::NPC); }
void SetArrayMode_HUD::SetOBX_MODE() { setMode(ArraySPAWNLIST::OBX); }
void SetArrayMode_HUD::SetWEAPONS_MODE() { setMode(ArraySPAWNLIST::Weapons); }
void SetArrayMode_HUD::SetTOOLS_MODE() { setMode(ArraySPAWNLIST::Tools); }
void SetArrayMode_HUD::SetMAPS_MODE() { setMode(ArraySPAWNLIST::Maps); }

// The strings are separate from the C++ names, so renaming a method does not change the name it is
// registered under.
void SetArrayMode_HUD::reflect(hv::ClassBuilder<SetArrayMode_HUD>& c) {
  c.method("SetProp_MODE", &SetArrayMode_HUD::SetProp_MODE)
      .method("SetNPC_MODE", &SetArrayMode_HUD::SetNPC_MODE)
      .method("SetOBX_MODE", &SetArrayMode_HUD::SetOBX_MODE)
      .method("SetWEAPONS_MODE", &SetArrayMode_HUD::SetWEAPONS_MODE)
      .method("SetTOOLS_MODE", &SetArrayMode_HUD::SetTOOLS_MODE)
      .method("SetMAPS_MODE", &SetArrayMode_HUD::SetMAPS_MODE);
}

}  // namespace Halvane
