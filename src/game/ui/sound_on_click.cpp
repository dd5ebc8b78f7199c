/*
 * Plays a clip from a list by index through the AudioSource on the same object, with a static
 * lookup that finds the player on the main camera and gives null without one.
 */
#include "game/ui/sound_on_click.h"

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SoundOnClick);

void SoundOnClick::PlaySound(int sampleID) {
  // The sign is tested before the later cast to size_t, where -1 would become a huge index. An
  // empty list refuses 0 too.
  if (sampleID < 0 || sampleID >= static_cast<int>(samples.size())) {
    hv::Log::warning("SoundOnClick on " + sceneObject().name() + ": no sample " + std::to_string(sampleID) +
                     " (it has " + std::to_string(samples.size()) + ")");
    return;
  }
  hv::AudioSource* source = sceneObject().getComponent<hv::AudioSource>();
  if (!source) {
    hv::Log::warning("SoundOnClick on " + sceneObject().name() + ": no AudioSource to play on");
    return;
  }
  // A one-shot, so quick presses overlap instead of cutting each other off.
  source->setClip(samples[static_cast<size_t>(sampleID)]);
  source->playOneShot(source->clipData());
}

SoundOnClick* SoundOnClick::onMainCamera() {
  hv::Camera* cam = hv::Camera::main();
  return cam ? cam->sceneObject().getComponent<SoundOnClick>() : nullptr;
}

}  // namespace Halvane
