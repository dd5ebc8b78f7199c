#pragma once
// Who a person is and how it sounds: drawn names, the speech bubble over the
// head, the on/off sound switcher (also used by anomalies), random voice lines,
// footsteps and blinking eyes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Animator;
class MeshRenderer;
}  // namespace hv

namespace Halvane {

class Dclass;

// Name tables of people. Draws use the engine's one random source, so a seeded
// run names everybody the same way.
struct ManNames {
  static const std::array<const char*, 37> names;
  static const std::array<const char*, 32> surnames;

  static std::string TakeName();
  static std::string TakeSurname();
};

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

// The speech bubble, a child of a person: shown (with its switcher's sound kept
// on) while the person's dialogTimer runs, hidden when it is 0. While shown it
// turns to face the main camera every frame something draws.
class CommentCloud : public hv::Component {
  HV_CLASS(CommentCloud, hv::Component)
 public:
  bool faceCamera = true;

  bool shown() const { return shown_; }

  void onCreate() override;
  void fixedUpdate() override;
  void lateUpdate() override;

  static void reflect(hv::ClassBuilder<CommentCloud>& c);  // in the .cpp, where the person is known

 private:
  void show(bool on);
  static bool drawn();
  hv::Ref<Dclass> person_;
  hv::Ref<AudioSwitcher> switcher_;
  std::vector<hv::Ref<hv::MeshRenderer>> renderers_;  // the bubble and everything under it
  bool shown_ = true;
};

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

// On the eyes of a person's model: child 0 (the open eyes) shows only while the
// person's blinkingTimer is above 16; the closed lids (child 1, if any) show
// otherwise.
class dclassEyes : public hv::Component {
  HV_CLASS(dclassEyes, hv::Component)
 public:
  static constexpr int16_t kClosedAtOrBelow = 16;
  static constexpr int kSearchDepth = 6;  // the person is at most this many parents up

  bool eyesOpen() const { return open_; }

  void onCreate() override;
  void update() override;

  static void reflect(hv::ClassBuilder<dclassEyes>&) {}

 private:
  hv::Ref<Dclass> person_;
  bool open_ = true;
  bool applied_ = false;
};

}  // namespace Halvane
