#pragma once
// One-shot sounds of people and their guns.
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/scene_object.h"

namespace Halvane {

// Plays clip once on source; nothing when either is missing.
inline void playOn(hv::AudioSource* source, const hv::SoundRef& clip) {
  if (source && clip.isSet()) source->playOneShot(clip);
}

// Plays clips[step] once on the owner's audio source; a step out of range or an
// owner without a source plays nothing.
inline void playClipOf(hv::Component& owner, const std::vector<hv::SoundRef>& clips, int step) {
  if (step < 0 || static_cast<size_t>(step) >= clips.size()) return;
  if (auto* source = owner.getComponent<hv::AudioSource>())
    source->playOneShot(clips[static_cast<size_t>(step)]);
}

}  // namespace Halvane
