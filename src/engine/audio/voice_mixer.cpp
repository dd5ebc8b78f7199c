/*
 * Plays voices by stepping a fractional position through each clip and adding the result to the
 * output. apply changes the voice list and mix advances it; both remove voices through retire,
 * which passes the clip on to retired_, a list that grows until the owner empties it. Nothing here
 * locks, so these calls must not overlap.
 */
#include "engine/audio/internal/voice_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hv {

void VoiceMixer::retire(size_t i) {
  retired_.push_back(std::move(voices_[i].clip));
  // Later voices move down one place, so index i now names the next voice.
  voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
}

void VoiceMixer::apply(MixCommand& c) {
  switch (c.kind) {
    case MixCommand::Start:
      // Empty clips are refused here because mix divides by the frame count and reads a frame.
      if (c.clip && c.clip->frameCount() > 0)
        voices_.push_back({c.voice, std::move(c.clip), c.startFrame, c.volume, c.pitch, c.loop});
      break;
    case MixCommand::Update:
      // An id without a voice is ignored; the voice may already have ended in mix.
      for (Voice& v : voices_)
        if (v.id == c.voice) {
          v.volume = c.volume;
          v.pitch = c.pitch;
        }
      break;
    case MixCommand::Stop:
      for (size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].id == c.voice) {
          retire(i);
          break;
        }
      break;
    case MixCommand::StopAll:
      while (!voices_.empty()) retire(voices_.size() - 1);
      break;
  }
}

void VoiceMixer::mix(float* out, int frames) {
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  for (size_t vi = 0; vi < voices_.size();) {
    Voice& v = voices_[vi];
    const AudioClip& clip = *v.clip;
    const float* s = clip.samples().data();
    const int ch = clip.channels();
    const double n = static_cast<double>(clip.frameCount());
    // A clip at half the mixer's rate with pitch 2 steps 2 * 0.5 = 1 frame. Zero or negative pitch
    // holds the position.
    const double step = std::max(0.f, v.pitch) * clip.frequency() / static_cast<double>(kMixerFrequency);
    bool done = false;
    for (int f = 0; f < frames; ++f) {
      if (v.position >= n) {
        if (!v.loop) {
          done = true;
          break;
        }
        // Keeps the overshoot so loops stay in time: 10.5 in a clip of 10 frames becomes 0.5.
        v.position = std::fmod(v.position, n);
      }
      const auto i0 = static_cast<size_t>(v.position);
      const float frac = static_cast<float>(v.position - static_cast<double>(i0));
      size_t i1 = i0 + 1;
      const bool past = i1 >= clip.frameCount();
      if (past) i1 = 0;
      for (int c = 0; c < 2; ++c) {
        const int sc = ch == 1 ? 0 : c;
        const float a = s[i0 * static_cast<size_t>(ch) + static_cast<size_t>(sc)];
        // After the last frame a loop blends into frame 0, while a single play blends towards
        // silence.
        const float b = past && !v.loop ? 0.f : s[i1 * static_cast<size_t>(ch) + static_cast<size_t>(sc)];
        out[2 * f + c] += (a + (b - a) * frac) * v.volume;
      }
      v.position += step;
    }
    if (done)
      retire(vi);
    else
      ++vi;
  }
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

}  // namespace hv
