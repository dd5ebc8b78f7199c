#pragma once
// The kind of a gun, and the ammunition a refill gives for it.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

enum class WhatWeaponType : int32_t { pistol = 0, shotgun = 1, automatic_rifle = 2 };

class CheckWeapon : public hv::Component {
  HV_CLASS(CheckWeapon, hv::Component)
 public:
  WhatWeaponType WhatWeaponIs = WhatWeaponType::pistol;

  // Ammunition refill for a kind of gun.
  static int32_t FindPatrons(WhatWeaponType weaponType);

  static void reflect(hv::ClassBuilder<CheckWeapon>& c) {
    c.field("WhatWeaponIs", &CheckWeapon::WhatWeaponIs);
  }
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::WhatWeaponType, {"pistol", Halvane::WhatWeaponType::pistol},
              {"shotgun", Halvane::WhatWeaponType::shotgun},
              {"automatic_rifle", Halvane::WhatWeaponType::automatic_rifle})
