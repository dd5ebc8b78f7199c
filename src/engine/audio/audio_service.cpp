#include "engine/audio/audio_service.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/audio/audio_source.h"
#include "engine/audio/internal/voice_mixer.h"
#include "engine/base/log.h"
#include "engine/core/world.h"

namespace hv {

// The SDL device. Commands cross to the device thread through one short-held
// mutex; the callback only ever try-locks it, so it never waits on the game.
struct AudioService::Device {
  SDL_AudioDeviceID id = 0;
  std::mutex lock;
  std::vector<MixCommand> pending;                          // main thread -> callback
  std::vector<std::shared_ptr<const AudioClip>> graveyard;  // callback -> main thread
  std::vector<MixCommand> incoming;                         // callback only
  VoiceMixer mixer;                                         // callback only

  static void callback(void* self, Uint8* stream, int bytes) {
    auto& d = *static_cast<Device*>(self);
    if (std::unique_lock<std::mutex> l(d.lock, std::try_to_lock); l.owns_lock()) {
      d.incoming.swap(d.pending);
      if (d.graveyard.empty()) d.graveyard.swap(d.mixer.retired());
    }
    for (MixCommand& c : d.incoming) d.mixer.apply(c);
    d.incoming.clear();
    d.mixer.mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
  }
};

AudioService::AudioService(World& world) : world_(world) {
  if (!world.virtualClock()) openDevice();
}

AudioService::~AudioService() { closeDevice(); }

void AudioService::shutdown() { closeDevice(); }

bool AudioService::deviceOpen() const { return device_ != nullptr; }

bool AudioService::openDevice() {
  if (device_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::info(std::string("Audio: no sound device (") + SDL_GetError() + "); sounds are timed silently");
    return false;
  }
  auto d = std::make_unique<Device>();
  SDL_AudioSpec want{};
  want.freq = kMixerFrequency;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &Device::callback;
  want.userdata = d.get();
  SDL_AudioSpec have{};
  d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (d->id == 0) {
    Log::info(std::string("Audio: no sound device (") + SDL_GetError() + "); sounds are timed silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = std::move(d);
  // Voices already running are heard from where they are.
  for (const Voice& v : voices_) {
    MixCommand c;
    c.kind = MixCommand::Start;
    c.voice = v.id;
    c.clip = v.clip;
    c.startFrame = v.position;
    c.volume = v.sentVolume;
    c.pitch = v.sentPitch;
    c.loop = v.loop;
    device_->pending.push_back(std::move(c));
  }
  SDL_PauseAudioDevice(device_->id, 0);
  return true;
}

void AudioService::closeDevice() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_->id);  // waits for the callback to finish
  device_.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioService::send(MixCommand&& c) {
  if (!device_) return;
  std::lock_guard<std::mutex> l(device_->lock);
  device_->pending.push_back(std::move(c));
}

const AudioService::Voice* AudioService::find(uint32_t id) const {
  for (const Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

uint32_t AudioService::start(const AudioSource& owner, std::shared_ptr<const AudioClip> clip,
                             float volumeScale, bool loop) {
  if (!clip || clip->frameCount() == 0) return 0;
  Voice v{nextId_++,
          owner.id(),
          &owner,
          std::move(clip),
          0,
          world_.time().unscaledNs,
          volumeScale,
          std::max(0.f, owner.volume * volumeScale * masterVolume),
          std::max(0.f, owner.pitch),
          loop};
  MixCommand c;
  c.kind = MixCommand::Start;
  c.voice = v.id;
  c.clip = v.clip;
  c.volume = v.sentVolume;
  c.pitch = v.sentPitch;
  c.loop = loop;
  send(std::move(c));
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void AudioService::stopVoice(uint32_t id) {
  MixCommand c;
  c.kind = MixCommand::Stop;
  c.voice = id;
  send(std::move(c));
}

void AudioService::remove(size_t i) {
  stopVoice(voices_[i].id);
  voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool AudioService::advance(Voice& v, int64_t now) {
  auto* owner = static_cast<AudioSource*>(ObjectTable::get(v.owner));
  if (!owner) return false;
  const float pitch = std::max(0.f, owner->pitch);
  const float volume = std::max(0.f, owner->volume * v.volumeScale * masterVolume);
  v.position += static_cast<double>(now - v.lastNs) * 1e-9 * v.clip->frequency() * pitch;
  v.lastNs = now;
  const double frames = static_cast<double>(v.clip->frameCount());
  if (v.position >= frames) {
    if (!v.loop) return false;
    v.position = std::fmod(v.position, frames);
  }
  if (volume != v.sentVolume || pitch != v.sentPitch) {
    v.sentVolume = volume;
    v.sentPitch = pitch;
    MixCommand c;
    c.kind = MixCommand::Update;
    c.voice = v.id;
    c.volume = volume;
    c.pitch = pitch;
    send(std::move(c));
  }
  return true;
}

void AudioService::stop(uint32_t voice) {
  for (size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].id == voice) return remove(i);
}

void AudioService::stopAll(const AudioSource& owner) {
  for (size_t i = voices_.size(); i-- > 0;)
    if (voices_[i].owner == owner.id()) remove(i);
}

bool AudioService::playing(uint32_t voice) const { return find(voice) != nullptr; }

bool AudioService::anyPlaying(const AudioSource& owner) const {
  for (const Voice& v : voices_)
    if (v.owner == owner.id()) return true;
  return false;
}

double AudioService::position(uint32_t voice) const {
  const Voice* v = find(voice);
  return v ? v->position / v->clip->frequency() : 0.0;
}

void AudioService::endFrame() {
  const int64_t now = world_.time().unscaledNs;
  // One pass that keeps the voices still playing in start order: a crowd has
  // thousands of short sounds going, and erasing each finished one on its own
  // would move all those after it every time.
  size_t kept = 0;
  const size_t n = voices_.size();
  for (size_t i = 0; i < n; ++i) {
    // Each voice reads its source's entry in the object table, then the source
    // itself, both somewhere in memory: ask for the entry sixteen voices on and
    // the source eight on while this one is worked out (a freed source is only
    // never read).
    if (i + 16 < n) ObjectTable::prefetch(voices_[i + 16].owner);
    if (i + 8 < n) __builtin_prefetch(&voices_[i + 8].source->volume);
    Voice& v = voices_[i];
    if (!advance(v, now)) {
      stopVoice(v.id);
      continue;
    }
    if (kept != i) voices_[kept] = std::move(v);
    ++kept;
  }
  voices_.resize(kept);
  if (device_) {
    std::vector<std::shared_ptr<const AudioClip>> freed;
    {
      std::lock_guard<std::mutex> l(device_->lock);
      freed.swap(device_->graveyard);
    }
  }
}

}  // namespace hv
