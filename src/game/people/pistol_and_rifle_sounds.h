#pragma once
// The pistol's and the rifle's sounds.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Gun sounds, played by the gun's animation events: clip number `step` on the
// gun's audio source.
class pistol_and_rifle_sounds : public hv::Component {
  HV_CLASS(pistol_and_rifle_sounds, hv::Component)
 public:
  std::vector<hv::SoundRef> soundSource;
  void ShootPlay(int step);
  static void reflect(hv::ClassBuilder<pistol_and_rifle_sounds>& c) {
    c.field("soundSource", &pistol_and_rifle_sounds::soundSource)
        .method("ShootPlay", &pistol_and_rifle_sounds::ShootPlay);
  }
};

}  // namespace Halvane
