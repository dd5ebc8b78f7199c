/*
 * Moves the object when a random draw reaches 950; on lower draws it stays where the last jump
 * left it.
 */
#include "game/camera/shake.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/entities/mats.h"

namespace Halvane {

void Shake::start() { StartPos = transform().position(); }

void Shake::update() {
  if (timer >= 0) {
    randomForShake = Mats::GetRandomInteger(0, 1000);
    timer = 100;
  }
  if (randomForShake >= 950) {
    const hv::Vec3 offset{static_cast<float>(Mats::GetRandomInteger(0, 10)),
                          static_cast<float>(Mats::GetRandomInteger(0, 10)),
                          static_cast<float>(Mats::GetRandomInteger(0, 10))};
    // Offsets start from StartPos, so jumps never add up; a draw of 5 at scale 0.01 shifts an axis
    // by 0.05.
    transform().setPosition(StartPos + offset * SubstractorValue);
  }
}

HV_REGISTER_COMPONENT(Shake);

}  // namespace Halvane
