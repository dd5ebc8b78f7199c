/*
 * Holds the state that the slot buttons, the preview and the read-outs share through one static
 * reference: category, offset and choice. A slot press writes SelectedInstance itself, while
 * SelectObject works out the same entry's index and has the choice appended to the recent row a
 * moment later. SelectByLastObjectList brings a choice back from that row. The readers poll these
 * fields, so nothing here notifies them.
 */
#include "game/catalogue/spawn_lists.h"

#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace Halvane {

hv::Ref<SPAWN_lists> SPAWN_lists::SpawnListInstanceStatic;
namespace {
const bool kCatalogueCleared = hv::clearedWithWorld([] { SPAWN_lists::SpawnListInstanceStatic = {}; });
}  // namespace

void SPAWN_lists::reflect(hv::ClassBuilder<SPAWN_lists>& c) {
  c.field("PropsArray", &SPAWN_lists::PropsArray)
      .field("NPCArray", &SPAWN_lists::NPCArray)
      .field("OBXArray", &SPAWN_lists::OBXArray)
      .field("WeaponsArray", &SPAWN_lists::WeaponsArray)
      .field("ToolsArray", &SPAWN_lists::ToolsArray)
      .field("MapsArray", &SPAWN_lists::MapsArray)
      .field("lastSelectedList", &SPAWN_lists::lastSelectedList)
      .field("SelectedInstance", &SPAWN_lists::SelectedInstance)
      .field("ErrorModel", &SPAWN_lists::ErrorModel)
      .field("ArrayOffset", &SPAWN_lists::ArrayOffset)
      .field("SelecteObject", &SPAWN_lists::SelecteObject)
      .field("ArrayMode", &SPAWN_lists::ArrayMode)
      .method("SelectObject", &SPAWN_lists::SelectObject)
      .method("SelectByLastObjectList", &SPAWN_lists::SelectByLastObjectList)
      .method("EraseSelectedObj", &SPAWN_lists::EraseSelectedObj);
}

void SPAWN_lists::onCreate() { SpawnListInstanceStatic = this; }

hv::SceneObject* SPAWN_lists::Selected() {
  SPAWN_lists* lists = SpawnListInstanceStatic.get();
  return lists ? lists->SelectedInstance.get() : nullptr;
}

const std::vector<hv::TemplateRef>& SPAWN_lists::listOf(ArraySPAWNLIST mode) const {
  switch (mode) {
    case ArraySPAWNLIST::Prop: return PropsArray;
    case ArraySPAWNLIST::NPC: return NPCArray;
    case ArraySPAWNLIST::OBX: return OBXArray;
    case ArraySPAWNLIST::Weapons: return WeaponsArray;
    case ArraySPAWNLIST::Tools: return ToolsArray;
    case ArraySPAWNLIST::Maps: return MapsArray;
  }
  // Reached only by a value outside the six enumerators, which then reads as Prop.
  return PropsArray;
}

// Roots are compared by address, so an object spawned from a template does not match it. A
// template listed under both NPC and Tools gives NPC.
std::optional<ArraySPAWNLIST> SPAWN_lists::categoryOf(const hv::TemplateRef& entry) const {
  const hv::SceneObject* root = entry.get();
  if (!root) return std::nullopt;
  for (ArraySPAWNLIST mode : {ArraySPAWNLIST::Prop, ArraySPAWNLIST::NPC, ArraySPAWNLIST::OBX,
                              ArraySPAWNLIST::Weapons, ArraySPAWNLIST::Tools, ArraySPAWNLIST::Maps})
    for (const hv::TemplateRef& e : listOf(mode))
      if (e.get() == root) return mode;
  return std::nullopt;
}

namespace {
// The append waits 5 ms so that it runs after every other click handler of the
// same press, and records the choice that press made.
hv::Task appendAfterClick(hv::Ref<SPAWN_lists> lists) {
  co_await hv::waitMs(5);
  // The choice is read after the wait, so a change made meanwhile is what gets recorded.
  if (SPAWN_lists* l = lists.get()) l->UpdateLastSelectedList(l->SelectedInstance);
}
}  // namespace

void SPAWN_lists::SelectObject(int32_t numba) {
  // With ArrayOffset 10, slot 2 gives 12. The index is stored even when the check below turns it
  // down.
  SelecteObject = numba + ArrayOffset;
  // An empty slot chose nothing, so there is nothing to record.
  const auto& list = listOf(ArrayMode);
  if (SelecteObject < 0 || static_cast<size_t>(SelecteObject) >= list.size() ||
      !list[static_cast<size_t>(SelecteObject)].get())
    return;
  startRoutine(appendAfterClick(hv::Ref<SPAWN_lists>(this)));
}

// Duplicates are kept. A seventh entry pushes out the oldest, and the index of each remaining one
// drops by one.
void SPAWN_lists::UpdateLastSelectedList(const hv::TemplateRef& entry) {
  lastSelectedList.push_back(entry);
  if (lastSelectedList.size() > kRecentCapacity) lastSelectedList.erase(lastSelectedList.begin());
}

void SPAWN_lists::SelectByLastObjectList(int32_t btnID) {
  // Index 0 is the oldest entry. The size is cast before one is taken off, so an empty row gives
  // -1 and turns down index 0 too.
  if (btnID < 0 || btnID > static_cast<int32_t>(lastSelectedList.size()) - 1) {
    SelectedInstance = {};
    return;
  }
  const hv::TemplateRef& entry = lastSelectedList[static_cast<size_t>(btnID)];
  SelectedInstance = entry.get() ? entry : hv::TemplateRef{};
}

void SPAWN_lists::EraseSelectedObj() { SelectedInstance = {}; }

HV_REGISTER_COMPONENT(SPAWN_lists);

}  // namespace Halvane
