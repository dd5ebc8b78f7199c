#pragma once
// A sound emitter on a scene object: one main clip (play, stop, loop) plus any
// number of one-shots over it. Volume and pitch may change while playing; pitch
// is the playback rate (2 plays a clip in half the time; 0 or below holds it).
// Disabling the component stops its sounds.
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace hv {

class AudioService;

class AudioSource : public Component {
  HV_CLASS(AudioSource, Component)
 public:
  SoundRef clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = true;
  float spatialBlend = 0;  // kept for content; sounds are not placed in space yet

  void play();  // restarts the main clip
  void playOneShot(const SoundRef& oneShot, float volumeScale = 1);
  void playOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
  void stop();  // the main clip and the one-shots
  bool isPlaying() const;
  float time() const;  // seconds into the main clip; 0 when it is not playing

  void setClip(const SoundRef& ref);
  void setClip(std::shared_ptr<const AudioClip> data);  // a clip made in code
  // The main clip's data, loaded on first use (null when unset or missing).
  std::shared_ptr<const AudioClip> clipData();
  float clipLength() {
    auto c = clipData();
    return c ? c->length() : 0.f;
  }
  std::string clipName() {
    auto c = clipData();
    return c ? c->name() : std::string();
  }

  void onEnable() override;
  void onDisable() override;

  static void reflect(ClassBuilder<AudioSource>& c) {
    c.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("spatialBlend", &AudioSource::spatialBlend);
  }

 private:
  AudioService* service() const;
  std::shared_ptr<const AudioClip> data_;
  std::string dataPath_;
  bool dataLoaded_ = false;
  uint32_t mainVoice_ = 0;
};

}  // namespace hv
