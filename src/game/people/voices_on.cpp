#include "game/people/voices_on.h"

#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "game/people/play_on.h"

namespace Halvane {

void VoicesOn::onCreate() {
  if (!ASource) ASource = getComponent<hv::AudioSource>();
}

void VoicesOn::AttackVoice() { playOn(ASource.get(), AttackClip); }

void VoicesOn::TryVoice() {
  // Silent in 41 draws out of 70.
  if (hv::Random::range(0, 70) <= 40) return;
  if (Voices.empty()) return;
  playOn(ASource.get(), Voices[static_cast<size_t>(hv::Random::range(0, static_cast<int>(Voices.size())))]);
}

void VoicesOn::onDisable() { lastFrame_ = 0; }

void VoicesOn::update() {
  // The countdown rests between tries: the frames it slept through count as if it
  // had run in each of them.
  const uint64_t frame = hv::Time::frameCount();
  if (lastFrame_ != 0 && frame > lastFrame_ + 1 && currentTimeToVoice > 0) {
    const uint64_t slept = frame - lastFrame_ - 1;
    currentTimeToVoice = slept >= static_cast<uint64_t>(currentTimeToVoice)
                             ? 0
                             : currentTimeToVoice - static_cast<int32_t>(slept);
  }
  lastFrame_ = frame;
  if (currentTimeToVoice <= 0) {
    TryVoice();
    currentTimeToVoice = voiceInterval;
  } else {
    --currentTimeToVoice;
  }
  // Nothing to do until the count is down to 0, one frame per step of it.
  if (currentTimeToVoice > 0) restFor(Hook::Update, static_cast<uint32_t>(currentTimeToVoice) + 1);
}

HV_REGISTER_COMPONENT(VoicesOn);

}  // namespace Halvane
