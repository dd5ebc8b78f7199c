/*
 * Plays one random footstep clip per Step call, through references that onCreate fills only where
 * they were left empty.
 */
#include "game/people/walk_sounds.h"

#include "engine/anim/animator.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "game/people/play_on.h"

namespace Halvane {

void WalkSounds::reflect(hv::ClassBuilder<WalkSounds>& c) {
  c.field("SoundOnStep", &WalkSounds::SoundOnStep)
      .field("layerID", &WalkSounds::layerID)
      .field("animator", &WalkSounds::animator)
      .field("source", &WalkSounds::source)
      .method("Step", &WalkSounds::Step);
}

void WalkSounds::onCreate() {
  if (!animator) animator = sceneObject().getComponentInParent<hv::Animator>();
  if (!source) source = getComponent<hv::AudioSource>();
}

void WalkSounds::Step() {
  hv::Animator* anim = animator.get();
  if (!anim || SoundOnStep.empty()) return;
  // The range test comes before the weight lookup, so the lookup only sees an existing layer. A
  // weight of exactly 0.5 stays silent.
  if (layerID < 0 || layerID >= anim->layerCount() || anim->getLayerWeight(layerID) <= 0.5f) return;
  // With three clips the index is 0, 1 or 2; the empty check above guarantees at least one.
  playOn(source.get(),
         SoundOnStep[static_cast<size_t>(hv::Random::range(0, static_cast<int>(SoundOnStep.size())))]);
}

HV_REGISTER_COMPONENT(WalkSounds);

}  // namespace Halvane
