#pragma once
// The interface's click-sound player, kept on the main camera: buttons ask it for
// a sound by index.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

class SoundOnClick : public hv::Component {
  HV_CLASS(SoundOnClick, hv::Component)
 public:
  std::vector<hv::SoundRef> samples;

  // Puts samples[sampleID] on the audio source of this object and plays it once.
  // An index outside the list or a missing audio source is one warning line.
  void PlaySound(int sampleID);

  // The SoundOnClick on the main camera, or null.
  static SoundOnClick* onMainCamera();

  static void reflect(hv::ClassBuilder<SoundOnClick>& c) {
    c.field("samples", &SoundOnClick::samples).method("PlaySound", &SoundOnClick::PlaySound);
  }
};

}  // namespace Halvane
