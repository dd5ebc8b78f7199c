#pragma once
// The mixing core behind the sound device: voices read clips at a rate set by
// their pitch (linear interpolation) and are summed into stereo float frames.
// It runs on the device's thread and is fed commands from the main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace hv {

struct MixCommand {
  enum Kind : uint8_t { Start, Update, Stop, StopAll };
  Kind kind = Start;
  uint32_t voice = 0;
  std::shared_ptr<const AudioClip> clip;  // Start only
  double startFrame = 0;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
};

class VoiceMixer {
 public:
  VoiceMixer() { voices_.reserve(64); }
  void apply(MixCommand& command);
  // Overwrites `frames` stereo frames at out.
  void mix(float* out, int frames);
  size_t voiceCount() const { return voices_.size(); }
  // Clips of finished voices, handed back so they are freed off this thread.
  std::vector<std::shared_ptr<const AudioClip>>& retired() { return retired_; }

 private:
  struct Voice {
    uint32_t id;
    std::shared_ptr<const AudioClip> clip;
    double position;  // frames of the clip
    float volume;
    float pitch;
    bool loop;
  };
  void retire(size_t index);
  std::vector<Voice> voices_;
  std::vector<std::shared_ptr<const AudioClip>> retired_;
};

}  // namespace hv
