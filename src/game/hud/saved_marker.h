#pragma once
// Shows the player where the saved creature is: a ring on the floor at its feet,
// drawn in the world and following it, and while it is off screen or behind the
// camera an arrow at the edge of the open part of the view pointing its way. The
// find button is shown only while something is saved.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "engine/ui/ui.h"

namespace hv {
class Camera;
}

namespace Halvane {

class SavedMarker : public hv::Component {
  HV_CLASS(SavedMarker, hv::Component)
 public:
  // The ring lies this far above the lowest point of the creature's colliders.
  static constexpr float kRingLift = 0.06f;
  // Its radius: the creature's widest half span times kRingSpread, at least kMinRingRadius.
  static constexpr float kRingSpread = 2.2f;
  static constexpr float kMinRingRadius = 1.6f;
  // Gap in pixels between the arrow's centre and the open area's edge, beyond half
  // the arrow's size.
  static constexpr float kArrowGap = 12;

  // Scene: an element drawn pointing up, whose parent covers the screen.
  hv::Ref<hv::ui::RectTransform> arrow;
  // Scene: shown while something is saved.
  hv::Ref<hv::SceneObject> findButton;
  hv::Color ringColor{1.f, 0.84f, 0.2f, 1};

  // Where an edge arrow goes for a world point, seen by a camera, kept inside
  // `area` (screen pixels) by `inset`: on screen is false when the point is in
  // front of the camera and inside its viewport (then there is no arrow).
  struct EdgeHint {
    bool onScreen = false;
    hv::Vec2 position{0, 0};   // screen pixels, the arrow's centre
    hv::Vec2 direction{0, 1};  // unit, on the screen, from the area's centre towards the point
    float angleDegrees = 0;    // turn about the screen's normal of an arrow drawn pointing up
  };
  static EdgeHint Hint(const hv::Camera& cam, const hv::Vec3& point, const hv::ui::Rect& area, float inset);

  // The ring's object, made on the first frame (null before).
  hv::SceneObject* ring() const { return ring_.get(); }

  void start() override;
  void lateUpdate() override;
  void onDestroy() override;
  static void reflect(hv::ClassBuilder<SavedMarker>& c) {
    c.field("arrow", &SavedMarker::arrow)
        .field("findButton", &SavedMarker::findButton)
        .field("ringColor", &SavedMarker::ringColor);
  }

 private:
  void placeRing(hv::SceneObject* saved);
  void placeArrow(hv::SceneObject* saved);
  hv::Ref<hv::SceneObject> ring_;
  hv::Ref<hv::SceneObject> pulse_;
};

}  // namespace Halvane
