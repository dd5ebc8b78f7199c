#pragma once
// The category buttons of the catalogue.
#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

// The six category buttons. The offset and the choice stay as they are.
class SetArrayMode_HUD : public hv::Component {
  HV_CLASS(SetArrayMode_HUD, hv::Component)
 public:
  void SetProp_MODE();
  void SetNPC_MODE();
  void SetOBX_MODE();
  void SetWEAPONS_MODE();
  void SetTOOLS_MODE();
  void SetMAPS_MODE();
  static void reflect(hv::ClassBuilder<SetArrayMode_HUD>& c);
};

}  // namespace Halvane
