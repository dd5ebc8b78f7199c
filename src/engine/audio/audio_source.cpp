/*
 * Passes a component's play and stop requests to the World's AudioService, keeping only the main
 * voice's id and the clip data last loaded. Stopping and the playing test cover one-shots as well,
 * while the time is the main voice's alone.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"

namespace hv {

HV_REGISTER_COMPONENT(AudioSource);

AudioService* AudioSource::service() const { return &sceneObject().world().service<AudioService>(); }

void AudioSource::setClip(const SoundRef& ref) { clip = ref; }

void AudioSource::setClip(std::shared_ptr<const AudioClip> data) {
  clip.path = data ? data->name() : std::string();
  // Matching the two paths keeps clipData() from loading over the data given here.
  dataPath_ = clip.path;
  data_ = std::move(data);
  dataLoaded_ = true;
}

std::shared_ptr<const AudioClip> AudioSource::clipData() {
  // Comparing paths catches a clip field assigned directly. A null result counts as loaded, so a
  // miss is not retried until the path changes.
  if (!dataLoaded_ || dataPath_ != clip.path) {
    data_ = AudioClip::load(clip.path);
    dataPath_ = clip.path;
    dataLoaded_ = true;
  }
  return data_;
}

void AudioSource::play() {
  AudioService* s = service();
  if (!s) return;
  // Only the old main voice ends; one-shots play on.
  if (mainVoice_) s->stop(mainVoice_);
  mainVoice_ = s->start(*this, clipData(), 1, loop);
}

void AudioSource::playOneShot(const SoundRef& oneShot, float volumeScale) {
  playOneShot(AudioClip::load(oneShot), volumeScale);
}

void AudioSource::playOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  // The voice id is dropped, so a one-shot can't be stopped alone, only with all the others in
  // stop().
  if (AudioService* s = service()) s->start(*this, std::move(oneShot), volumeScale, false);
}

void AudioSource::stop() {
  mainVoice_ = 0;
  if (AudioService* s = sceneObject().world().findService<AudioService>()) s->stopAll(*this);
}

bool AudioSource::isPlaying() const {
  const AudioService* s = sceneObject().world().findService<AudioService>();
  return s && s->anyPlaying(*this);
}

float AudioSource::time() const {
  const AudioService* s = sceneObject().world().findService<AudioService>();
  return s && mainVoice_ ? static_cast<float>(s->position(mainVoice_)) : 0.f;
}

void AudioSource::onEnable() {
  if (playOnAwake && clip.isSet()) play();
}

void AudioSource::onDisable() { stop(); }

}  // namespace hv
