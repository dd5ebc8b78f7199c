#pragma once
// The mark on pick-ups (medkits, ammunition boxes).
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "game/entities/kind_index.h"

namespace hv {
class World;
}  // namespace hv

namespace Halvane {

enum class ImportantToolsList : int32_t { AmmoBox = 0, Medkit = 1 };

// Marks pick-ups.
class ImportantTools : public hv::Component {
  HV_CLASS(ImportantTools, hv::Component)
 public:
  ImportantToolsList ToolType = ImportantToolsList::AmmoBox;
  // Every object of a World carrying a pick-up mark.
  static KindIndex<ImportantTools>& Index(hv::World& world);
  void onCreate() override;
  void onDestroy() override;
  static void reflect(hv::ClassBuilder<ImportantTools>& c) { c.field("ToolType", &ImportantTools::ToolType); }
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::ImportantToolsList, {"AmmoBox", Halvane::ImportantToolsList::AmmoBox},
              {"Medkit", Halvane::ImportantToolsList::Medkit})
