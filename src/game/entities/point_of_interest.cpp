/*
 * Fills the static and non-static point lists at start, then counts updates down and refills only
 * the non-static list.
 */
#include "game/entities/point_of_interest.h"

#include "engine/core/scene_object.h"
#include "game/entities/interesting_objects.h"

namespace Halvane {

HV_REGISTER_COMPONENT(PointOfInterest);

void PointOfInterest::start() {
  _timer = updateTickrate;
  InterestingObjects::Fill(sceneObject().world(), InterestingObjects::StaticPoints, "RaycastSpawner");
  InterestingObjects::Fill(sceneObject().world(), InterestingObjects::NonStaticPoints, "Interactable");
}

void PointOfInterest::update() {
  // With updateTickrate 3, three updates count down and the fourth refills; 0 or less refills on
  // each update.
  if (_timer <= 0) {
    InterestingObjects::Fill(sceneObject().world(), InterestingObjects::NonStaticPoints, "Interactable");
    _timer = updateTickrate;
  } else {
    --_timer;
  }
}

}  // namespace Halvane
