/*
 * Each button method writes its category into the live catalogue's ArrayMode, or does nothing when
 * there is no catalogue. The grid slots read that field every frame through listOf, so no refresh
 * call is needed.
 */
#include "game/catalogue/set_array_mode_hud.h"

#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SetArrayMode_HUD);

namespace {
void setMode(ArraySPAWNLIST mode) {
  // With offset 20, switching to a category of 8 entries makes slot 0 ask for entry 20, so it
  // reads "Empty ID".
  if (SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get()) lists->ArrayMode = mode;
}
}  // namespace

void SetArrayMode_HUD::SetProp_MODE() { setMode(ArraySPAWNLIST::Prop); }
void SetArrayMode_HUD::SetNPC_MODE() { setMode(ArraySPAWNLIST::NPC); }
void SetArrayMode_HUD::SetOBX_MODE() { setMode(ArraySPAWNLIST::OBX); }
void SetArrayMode_HUD::SetWEAPONS_MODE() { setMode(ArraySPAWNLIST::Weapons); }
void SetArrayMode_HUD::SetTOOLS_MODE() { setMode(ArraySPAWNLIST::Tools); }
void SetArrayMode_HUD::SetMAPS_MODE() { setMode(ArraySPAWNLIST::Maps); }

void SetArrayMode_HUD::reflect(hv::ClassBuilder<SetArrayMode_HUD>& c) {
  c.method("SetProp_MODE", &SetArrayMode_HUD::SetProp_MODE)
      .method("SetNPC_MODE", &SetArrayMode_HUD::SetNPC_MODE)
      .method("SetOBX_MODE", &SetArrayMode_HUD::SetOBX_MODE)
      .method("SetWEAPONS_MODE", &SetArrayMode_HUD::SetWEAPONS_MODE)
      .method("SetTOOLS_MODE", &SetArrayMode_HUD::SetTOOLS_MODE)
      .method("SetMAPS_MODE", &SetArrayMode_HUD::SetMAPS_MODE);
}

}  // namespace Halvane
