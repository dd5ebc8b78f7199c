#pragma once
// A sound held on while someone keeps asking for it.
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

// A sound that is "on" while someone keeps asking for it: FixedPlay() every tick
// keeps it on; the off sound follows 15 frames after the last request.
class AudioSwitcher : public hv::Component {
  HV_CLASS(AudioSwitcher, hv::Component)
 public:
  static constexpr int8_t kCharge = 15;

  hv::SoundRef enableSound;
  hv::SoundRef disableSound;
  hv::Ref<hv::AudioSource> audioSource;  // empty: the one on this object
  int8_t activeCharge = -1;              // -1: idle
  bool isFixed = false;

  void FixedPlay();

  void onCreate() override;
  void update() override;

  static void reflect(hv::ClassBuilder<AudioSwitcher>& c) {
    c.field("enableSound", &AudioSwitcher::enableSound)
        .field("disableSound", &AudioSwitcher::disableSound)
        .field("audioSource", &AudioSwitcher::audioSource)
        .field("activeCharge", &AudioSwitcher::activeCharge)
        .field("isFixed", &AudioSwitcher::isFixed)
        .hotReads(Hook::Update, &AudioSwitcher::activeCharge);  // the countdown
  }

 private:
  void playSound(const hv::SoundRef& clip);
};

}  // namespace Halvane
