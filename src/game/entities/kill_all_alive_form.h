#pragma once
// Volumes that remove living things outright.
#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

// A trigger volume that destroys every living thing entering it outright: no dead
// body, no drops, no OnDying.
class KillAllAliveForm : public hv::Component {
  HV_CLASS(KillAllAliveForm, hv::Component)
 public:
  void onTriggerEnter(const hv::TriggerContact& contact) override;
  static void reflect(hv::ClassBuilder<KillAllAliveForm>&) {}
};

}  // namespace Halvane
