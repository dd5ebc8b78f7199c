/*
 * Plays the numbered clip on this object's audio source, if one exists.
 */
#include "game/people/shotg_sounds.h"

#include "game/people/play_on.h"

namespace Halvane {

void shotgSounds::ShootSound(int step) { playClipOf(*this, shotgClips, step); }

HV_REGISTER_COMPONENT(shotgSounds);

}  // namespace Halvane
