#include "game/entities/point_of_interest.h"

#include "game/entities/interesting_objects.h"

namespace Halvane {

HV_REGISTER_COMPONENT(PointOfInterest);

void PointOfInterest::start() {
  _timer = updateTickrate;
  InterestingObjects::Fill(InterestingObjects::StaticPoints, "RaycastSpawner");
  InterestingObjects::Fill(InterestingObjects::NonStaticPoints, "Interactable");
}

void PointOfInterest::update() {
  if (_timer <= 0) {
    InterestingObjects::Fill(InterestingObjects::NonStaticPoints, "Interactable");
    _timer = updateTickrate;
  } else {
    --_timer;
  }
}

}  // namespace Halvane
