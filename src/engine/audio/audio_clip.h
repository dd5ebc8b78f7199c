#pragma once
// Sound clips: 32-bit float PCM at the mixer's rate, mono or stereo, loaded by
// resource path from a .wav file or a .sound.json synthesiser recipe (see
// synth.h), or made in code. Loaded clips are cached by path; a miss is one
// warning line (once per path). Main thread, except that a clip is immutable and
// so may be read by the mixer's thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/reflect.h"

namespace hv {

inline constexpr int kMixerFrequency = 48000;
// The longest clip a WAV file may hold; a longer one is refused (its samples at
// the mixer's rate would take more memory than a phone should give a sound).
inline constexpr float kMaxClipSeconds = 300;

class AudioClip {
 public:
  AudioClip(std::string name, std::vector<float> samples, int channels, int frequency);

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  size_t frameCount() const { return samples_.size() / static_cast<size_t>(channels_); }
  float length() const { return static_cast<float>(frameCount()) / static_cast<float>(frequency_); }
  std::span<const float> samples() const { return samples_; }  // interleaved

  // Null with one warning line when the path names no readable clip.
  static std::shared_ptr<const AudioClip> load(std::string_view path);
  static std::shared_ptr<const AudioClip> load(const SoundRef& ref) { return load(ref.path); }
  // A clip under a name of its own ("builtin:click"), found by load() from then on.
  static void registerClip(std::string path, std::shared_ptr<const AudioClip> clip);
  static void clearCache();

  // A WAV file's bytes, converted to the mixer's rate (null and one warning line
  // when SDL cannot read them, when a chunk runs past the end of the file, or when
  // the clip is longer than kMaxClipSeconds).
  static std::shared_ptr<const AudioClip> fromWav(std::span<const uint8_t> bytes, std::string name);
  // Writes 16-bit PCM WAV; false and one error line on failure.
  bool saveWav(const std::filesystem::path& file) const;

 private:
  std::string name_;
  std::vector<float> samples_;
  int channels_;
  int frequency_;
};

// Loudness as the game measures it: RMS over the whole clip, in dB below full scale.
float rmsDb(std::span<const float> samples);

}  // namespace hv
