#pragma once
// One-shot sounds of a person's parts.
#include "engine/audio/audio_source.h"

namespace Halvane {

// Plays clip once on source; nothing when either is missing.
inline void playOn(hv::AudioSource* source, const hv::SoundRef& clip) {
  if (source && clip.isSet()) source->playOneShot(clip);
}

}  // namespace Halvane
