/*
 * Marks the saved creature with a flat ring in the world and an arrow in the interface, both
 * refreshed in lateUpdate. start builds the ring's objects once, hidden, and keeps them in ring_
 * and pulse_; placeRing and placeArrow then work from the same object, read once per frame from
 * CamMove_v2::Saved(). Hint holds the arrow's screen geometry and uses no member, so it can be
 * called on its own. The ring is not a child of this object, so onDestroy has to remove it.
 */
#include "game/hud/saved_marker.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/open_area.h"
#include "engine/ui/ui_system.h"
#include "game/camera/cam_move_v2.h"

namespace Halvane {

HV_REGISTER_COMPONENT(SavedMarker);

namespace {

// A flat piece of the marker: a mesh lying on the floor, in one colour.
hv::SceneObject* markerPiece(hv::World& world, hv::SceneObject& parent, const char* name, const char* mesh,
                             hv::ShaderKind shader, hv::Color color, float y, hv::Vec3 scale) {
  hv::SceneObject* o = world.createObject(name);
  o->transform().setParent(&parent.transform(), false);
  o->transform().setLocalPosition({0, y, 0});
  o->transform().setLocalScale(scale);
  o->addComponent<hv::MeshFilter>()->mesh = hv::MeshRef{mesh};
  o->addComponent<hv::MeshRenderer>()->setSharedMaterial(hv::Material::create(shader, color));
  return o;
}

constexpr float kDegrees = 180.f / float(M_PI);

}  // namespace

void SavedMarker::start() {
  hv::World& world = sceneObject().world();
  hv::SceneObject* root = world.createObject("Saved marker");
  // Readable over any floor: a dark shade under a bright band with a dark rim.
  markerPiece(world, *root, "Shade", "builtin:Cylinder", hv::ShaderKind::Transparent, {0, 0, 0, 0.4f}, 0,
              {2, 0.004f, 2});
  // The pieces lie 0.01 apart in height so that their faces do not coincide and flicker. The rim
  // is 8% wider than the band, which leaves a dark edge around it.
  markerPiece(world, *root, "Rim", "builtin:Ring", hv::ShaderKind::Unlit, {0.02f, 0.03f, 0.05f, 1}, 0.01f,
              {2.16f, 1, 2.16f});
  pulse_ =
      markerPiece(world, *root, "Band", "builtin:Ring", hv::ShaderKind::Unlit, ringColor, 0.02f, {2, 1, 2});
  root->setActive(false);
  ring_ = root;
}

void SavedMarker::onDestroy() {
  if (hv::SceneObject* r = ring_.get()) sceneObject().world().destroy(r);
}

void SavedMarker::lateUpdate() {
  hv::SceneObject* saved = CamMove_v2::Saved();
  // Here, as for the ring and the arrow, setActive is called only when the state really changes.
  if (hv::SceneObject* b = findButton.get(); b && b->activeSelf() != (saved != nullptr)) b->setActive(saved);
  placeRing(saved);
  placeArrow(saved);
}

void SavedMarker::placeRing(hv::SceneObject* saved) {
  hv::SceneObject* root = ring_.get();
  if (!root) return;
  if (!saved) {
    if (root->activeSelf()) root->setActive(false);
    return;
  }
  // Centred under the creature's colliders, at their lowest point.
  hv::Vec3 feet = saved->transform().position();
  float radius = kMinRingRadius;
  bool any = false;
  hv::Bounds all;
  for (const hv::Collider* c : saved->getComponentsInChildren<hv::Collider>()) {
    // Trigger volumes are not part of the solid body and would widen the ring.
    if (c->isTrigger) continue;
    const hv::Bounds b = c->bounds();
    // The first box is taken whole, so the starting values of `all` never count towards the union.
    if (!any) {
      all = b;
    } else {
      all.min = glm::min(all.min, b.min);
      all.max = glm::max(all.max, b.max);
    }
    any = true;
  }
  // Without a solid collider the ring stays at the object's own position with the least radius.
  if (any) {
    feet = {(all.min.x + all.max.x) * 0.5f, all.min.y, (all.min.z + all.max.z) * 0.5f};
    // A creature 2 wide and 1 deep gets 0.5 * 2 * 2.2 = 2.2; one that is 1 wide would get 1.1 and
    // is raised to 1.6.
    radius =
        std::max(kMinRingRadius, 0.5f * std::max(all.max.x - all.min.x, all.max.z - all.min.z) * kRingSpread);
  }
  root->transform().setPosition(feet + hv::Vec3(0, kRingLift, 0));
  // No rotation is taken from the creature, so the ring stays level when it tilts or falls.
  root->transform().setRotation(hv::Quat(1, 0, 0, 0));
  root->transform().setLocalScale({radius, 1, radius});
  // A slow breath of the bright band, so it reads as a marker rather than paint.
  if (hv::SceneObject* p = pulse_.get()) {
    // The scale swings between 1.88 and 2.12, so even at its widest the band stays inside the
    // rim's 2.16. Unscaled time keeps it moving while the game is paused.
    const float s = 2 * (1 + 0.06f * std::sin(float(hv::Time::unscaledTime()) * 5.f));
    p->transform().setLocalScale({s, 1, s});
  }
  if (!root->activeSelf()) root->setActive(true);
}

// Direction and angle are filled in even for a point on screen; only the position differs. An
// inset larger than half the area gives a half size of 0 on that axis instead of a negative one.
SavedMarker::EdgeHint SavedMarker::Hint(const hv::Camera& cam, const hv::Vec3& point,
                                        const hv::ui::Rect& area, float inset) {
  EdgeHint h;
  const hv::Vec3 s = cam.worldToScreenPoint(point);
  const hv::Vec4 view = cam.pixelRect();
  const bool inFront = s.z > cam.nearClipPlane;
  if (inFront && s.x >= view.x && s.y >= view.y && s.x <= view.x + view.z && s.y <= view.y + view.w) {
    h.onScreen = true;
    h.position = {s.x, s.y};
  }
  const hv::Vec2 centre = area.center();
  hv::Vec2 dir;
  if (inFront) {
    dir = hv::Vec2(s.x, s.y) - centre;
  } else {
    // Behind: which way to turn, from the point's side of the camera.
    const hv::Transform& t = cam.transform();
    // Perspective mirrors the projected x and y of a point behind the camera, so the offset is
    // measured along the camera's right and up axes instead.
    const hv::Vec3 rel = point - t.position();
    dir = {glm::dot(rel, t.right()), glm::dot(rel, t.up())};
  }
  const float len = glm::length(dir);
  // A point at the very centre has no direction. It gets straight down, which also avoids a
  // division by zero.
  h.direction = len > 1e-4f ? dir / len : hv::Vec2(0, -1);
  // Out from the centre to the edge of the area shrunk by the inset.
  const hv::Vec2 half = glm::max(area.size * 0.5f - hv::Vec2(inset), hv::Vec2(0));
  // The line from the centre leaves the rectangle at the side it meets first, hence the smaller
  // distance. With half (400, 200) and direction (0.8, 0.6) the sides are 500 and 333 away, so the
  // arrow sits 333 out, on the upper edge. A component near zero is skipped; a unit vector cannot
  // have two of them, so reach ends up finite.
  float reach = INFINITY;
  if (std::abs(h.direction.x) > 1e-6f) reach = std::min(reach, half.x / std::abs(h.direction.x));
  if (std::abs(h.direction.y) > 1e-6f) reach = std::min(reach, half.y / std::abs(h.direction.y));
  if (!h.onScreen) h.position = centre + h.direction * reach;
  // atan2 counts from the x axis while the arrow is drawn pointing up: direction (0, 1) gives 0
  // and (1, 0) gives -90, a quarter turn clockwise.
  h.angleDegrees = std::atan2(h.direction.y, h.direction.x) * kDegrees - 90.f;
  return h;
}

void SavedMarker::placeArrow(hv::SceneObject* saved) {
  hv::ui::RectTransform* a = arrow.get();
  if (!a) return;
  const hv::Camera* cam = hv::Camera::main();
  hv::SceneObject* parentObj = a->sceneObject().parentObject();
  hv::ui::RectTransform* parent = parentObj ? parentObj->getComponent<hv::ui::RectTransform>() : nullptr;
  // Stays false unless there is a saved object, a main camera, a parent rectangle, a point off
  // screen and a successful conversion, so the lack of any one hides the arrow.
  bool show = false;
  if (saved && cam && parent) {
    // The middle of the creature, so a creature half on screen needs no arrow.
    hv::Vec3 middle = saved->transform().position();
    bool any = false;
    for (const hv::Collider* c : saved->getComponentsInChildren<hv::Collider>()) {
      if (c->isTrigger) continue;
      middle = any ? (middle + c->bounds().center()) * 0.5f : c->bounds().center();
      any = true;
    }
    const hv::ui::Rect open = hv::OpenArea::of(sceneObject().world().service<hv::UiSystem>());
    // Half the arrow's size on the screen, plus a gap.
    const hv::ui::Rect local = a->rect();
    const hv::ui::Affine2 m = a->localToScreen();
    // The longer side counts, because the arrow turns and either side may face the edge.
    const float size = std::max(glm::length(m.x * local.size.x), glm::length(m.y * local.size.y));
    const EdgeHint h = Hint(*cam, middle, open, size * 0.5f + kArrowGap);
    hv::Vec2 inParent;
    if (!h.onScreen &&
        hv::RectTransformUtility::screenPointToLocalPointInRectangle(*parent, h.position, inParent)) {
      // From the parent's local point to the arrow's anchored position.
      const hv::ui::Rect pr = parent->rect();
      const hv::Vec2 anchor = pr.min + pr.size * (a->anchorMin + a->anchorMax) * 0.5f;
      // anchoredPosition places the pivot, while the hint gives the centre; the shift is zero for
      // a pivot of (0.5, 0.5).
      const hv::Vec2 pivotShift = (a->pivot - hv::Vec2(0.5f)) * local.size;
      a->anchoredPosition = inParent - anchor + pivotShift;
      a->transform().setLocalEulerAngles({0, 0, h.angleDegrees});
      show = true;
    }
  }
  if (a->sceneObject().activeSelf() != show) a->sceneObject().setActive(show);
}

}  // namespace Halvane
