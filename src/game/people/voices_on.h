#pragma once
// A person's voice lines.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

// Random voice lines of a creature's model; AttackVoice() for punches.
class VoicesOn : public hv::Component {
  HV_CLASS(VoicesOn, hv::Component)
 public:
  std::vector<hv::SoundRef> Voices;
  hv::SoundRef AttackClip;
  hv::Ref<hv::AudioSource> ASource;  // empty: the one on this object
  int32_t currentTimeToVoice = 0;
  int32_t voiceInterval = 300;

  void AttackVoice();

  void onCreate() override;
  void onDisable() override;
  void update() override;

  static void reflect(hv::ClassBuilder<VoicesOn>& c) {
    c.field("Voices", &VoicesOn::Voices)
        .field("AttackClip", &VoicesOn::AttackClip)
        .field("ASource", &VoicesOn::ASource)
        .field("currentTimeToVoice", &VoicesOn::currentTimeToVoice)
        .field("voiceInterval", &VoicesOn::voiceInterval);
  }

 private:
  void TryVoice();
  uint64_t lastFrame_ = 0;  // the frame update last ran in; 0: none since enabled
};

}  // namespace Halvane
