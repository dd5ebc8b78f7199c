#pragma once
// Footstep sounds, played by the walk animation.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Animator;
}  // namespace hv

namespace Halvane {

// Footsteps: Step() is called by the walk states' animation events and plays a
// random clip while the walking layer is weighted in.
class WalkSounds : public hv::Component {
  HV_CLASS(WalkSounds, hv::Component)
 public:
  std::vector<hv::SoundRef> SoundOnStep;
  int32_t layerID = 1;
  hv::Ref<hv::Animator> animator;   // empty: the nearest one on this object or above
  hv::Ref<hv::AudioSource> source;  // empty: the one on this object

  void Step();

  void onCreate() override;

  static void reflect(hv::ClassBuilder<WalkSounds>& c);
};

}  // namespace Halvane
