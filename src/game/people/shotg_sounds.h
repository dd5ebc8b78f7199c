#pragma once
// The shotgun's sounds.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Played by the shotgun's animation events: clip number `step` on the gun's
// audio source.
class shotgSounds : public hv::Component {
  HV_CLASS(shotgSounds, hv::Component)
 public:
  std::vector<hv::SoundRef> shotgClips;
  void ShootSound(int step);
  static void reflect(hv::ClassBuilder<shotgSounds>& c) {
    c.field("shotgClips", &shotgSounds::shotgClips).method("ShootSound", &shotgSounds::ShootSound);
  }
};

}  // namespace Halvane
