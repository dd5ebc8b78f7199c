#include "game/people/audio_switcher.h"

#include "engine/core/scene_object.h"
#include "game/people/play_on.h"

namespace Halvane {

void AudioSwitcher::onCreate() {
  if (!audioSource) audioSource = getComponent<hv::AudioSource>();
}

void AudioSwitcher::playSound(const hv::SoundRef& clip) { playOn(audioSource.get(), clip); }

void AudioSwitcher::FixedPlay() {
  // The countdown rests only once it has run out, so a charged switcher is awake.
  const bool idle = activeCharge < 0;
  activeCharge = kCharge;
  if (idle) wake(Hook::Update);
  if (!isFixed) {
    isFixed = true;
    playSound(enableSound);
  }
}

void AudioSwitcher::update() {
  if (activeCharge > 0) --activeCharge;
  if (activeCharge == 0) {
    activeCharge = -1;
    isFixed = false;
    playSound(disableSound);
  }
  // Idle: nothing happens until the next FixedPlay().
  if (activeCharge < 0) rest(Hook::Update);
}

HV_REGISTER_COMPONENT(AudioSwitcher);

}  // namespace Halvane
