#pragma once
// The World's audio: voices started by AudioSources, timed on the World's
// unscaled clock (so isPlaying and time() read the same headless and on a
// device), and a mixer that makes them heard. Headless runs and the virtual
// clock use the silent mixer; a real-time World opens the SDL sound device and
// falls back to the silent mixer, with one info line, when none opens.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/engine_system.h"
#include "engine/core/ref.h"

namespace hv {

class World;
class AudioSource;

class AudioService : public EngineSystem {
 public:
  explicit AudioService(World& world);
  ~AudioService() override;
  int order() const override { return 300; }  // after rendering
  void endFrame() override;
  void shutdown() override;

  // A voice of `owner` (which sets its volume and pitch every frame); 0 when the
  // clip is empty.
  uint32_t start(const AudioSource& owner, std::shared_ptr<const AudioClip> clip, float volumeScale,
                 bool loop);
  void stop(uint32_t voice);
  void stopAll(const AudioSource& owner);
  bool playing(uint32_t voice) const;
  bool anyPlaying(const AudioSource& owner) const;
  double position(uint32_t voice) const;  // seconds into the clip
  size_t voiceCount() const { return voices_.size(); }

  bool deviceOpen() const;
  // Opens the sound device; false, with one info line, when there is none.
  bool openDevice();
  void closeDevice();
  float masterVolume = 1;

 private:
  struct Voice {
    uint32_t id;
    ObjectId owner;
    const AudioSource* source;  // the owner while ObjectTable still knows it; only asked for ahead
    std::shared_ptr<const AudioClip> clip;
    double position;  // frames of the clip
    int64_t lastNs;
    float volumeScale;
    float sentVolume;
    float sentPitch;
    bool loop;
  };
  struct Device;
  const Voice* find(uint32_t id) const;
  void send(struct MixCommand&& command);
  void remove(size_t index);
  void stopVoice(uint32_t id);
  // Moves a voice on to `now`; false when it has ended or its source is gone.
  bool advance(Voice& v, int64_t now);

  World& world_;
  std::vector<Voice> voices_;  // in start order
  uint32_t nextId_ = 1;
  std::unique_ptr<Device> device_;
};

}  // namespace hv
