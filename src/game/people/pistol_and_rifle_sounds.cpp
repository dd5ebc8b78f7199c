/*
 * Plays the numbered clip on this object's audio source, ignoring out-of-range numbers.
 */
#include "game/people/pistol_and_rifle_sounds.h"

#include "game/people/play_on.h"

namespace Halvane {

void pistol_and_rifle_sounds::ShootPlay(int step) { playClipOf(*this, soundSource, step); }

HV_REGISTER_COMPONENT(pistol_and_rifle_sounds);

}  // namespace Halvane
