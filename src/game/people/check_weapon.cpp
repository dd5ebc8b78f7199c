/*
 * Draws a random ammunition refill from a range chosen by the kind of gun.
 */
#include "game/people/check_weapon.h"

#include "engine/core/random.h"

namespace Halvane {

int32_t CheckWeapon::FindPatrons(WhatWeaponType weaponType) {
  switch (weaponType) {
    case WhatWeaponType::pistol: return hv::Random::range(8, 16);
    case WhatWeaponType::shotgun: return hv::Random::range(4, 8);
    case WhatWeaponType::automatic_rifle: return hv::Random::range(32, 64);
  }
  // Reached only by a value outside the three named kinds.
  return hv::Random::range(1, 2);
}

HV_REGISTER_COMPONENT(CheckWeapon);

}  // namespace Halvane
