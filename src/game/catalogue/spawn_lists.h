#pragma once
// The spawn catalogue: six categorised lists of templates, the current choice the
// touch camera spawns, and the row of recent choices.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

enum class ArraySPAWNLIST : int32_t { Prop = 0, NPC = 1, OBX = 2, Weapons = 3, Tools = 4, Maps = 5 };

class SPAWN_lists : public hv::Component {
  HV_CLASS(SPAWN_lists, hv::Component)
 public:
  static constexpr size_t kRecentCapacity = 6;
  static constexpr int32_t kMaxOffset = 999;

  // The live catalogue, replaced by every new one (one per gameplay scene).
  static hv::Ref<SPAWN_lists> SpawnListInstanceStatic;

  std::vector<hv::TemplateRef> PropsArray;
  std::vector<hv::TemplateRef> NPCArray;
  std::vector<hv::TemplateRef> OBXArray;
  std::vector<hv::TemplateRef> WeaponsArray;
  std::vector<hv::TemplateRef> ToolsArray;
  std::vector<hv::TemplateRef> MapsArray;
  std::vector<hv::TemplateRef> lastSelectedList;  // oldest first, at most 6
  hv::TemplateRef SelectedInstance;               // unset: nothing chosen
  hv::TemplateRef ErrorModel;
  int32_t ArrayOffset = 0;
  int32_t SelecteObject = 0;
  ArraySPAWNLIST ArrayMode = ArraySPAWNLIST::Prop;

  // The chosen template's root, or null when nothing is chosen (or it is gone).
  static hv::SceneObject* Selected();

  const std::vector<hv::TemplateRef>& listOf(ArraySPAWNLIST mode) const;
  // The first category whose list holds entry (same template), or nothing.
  std::optional<ArraySPAWNLIST> categoryOf(const hv::TemplateRef& entry) const;

  void SelectObject(int32_t numba);
  void UpdateLastSelectedList(const hv::TemplateRef& entry);
  void SelectByLastObjectList(int32_t btnID);
  void EraseSelectedObj();

  void onCreate() override;
  static void reflect(hv::ClassBuilder<SPAWN_lists>& c);
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::ArraySPAWNLIST, {"Prop", Halvane::ArraySPAWNLIST::Prop},
              {"NPC", Halvane::ArraySPAWNLIST::NPC}, {"OBX", Halvane::ArraySPAWNLIST::OBX},
              {"Weapons", Halvane::ArraySPAWNLIST::Weapons}, {"Tools", Halvane::ArraySPAWNLIST::Tools},
              {"Maps", Halvane::ArraySPAWNLIST::Maps});
