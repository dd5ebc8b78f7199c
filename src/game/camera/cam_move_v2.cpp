#include "game/camera/cam_move_v2.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/settings_store.h"
#include "engine/render/camera.h"
#include "engine/ui/open_area.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/camera/cam_v2_spawn_locker.h"
#include "game/catalogue/spawn_lists.h"
#include "game/entities/alive_form.h"
#include "game/entities/mats.h"
#include "game/entities/nav_agent_ground_check.h"

namespace Halvane {

hv::Ref<CamMove_v2> CamMove_v2::staticCam;
namespace {
const bool kCameraCleared = hv::clearedWithWorld([] { CamMove_v2::staticCam = {}; });
}  // namespace

const char* SettedModeName(SettedMode m) {
  switch (m) {
    case SettedMode::None: return "None";
    case SettedMode::CameraMove: return "CameraMove";
    case SettedMode::ObjectMove: return "ObjectMove";
    case SettedMode::CameraZoom: return "CameraZoom";
    case SettedMode::ObjectSpawn: return "ObjectSpawn";
    case SettedMode::InteractiveTip: return "InteractiveTip";
    case SettedMode::Awaiting: return "Awaiting";
  }
  return "None";
}

void CamMove_v2::reflect(hv::ClassBuilder<CamMove_v2>& c) {
  c.field("minXdist", &CamMove_v2::minXdist)
      .field("maxXdist", &CamMove_v2::maxXdist)
      .field("minYdist", &CamMove_v2::minYdist)
      .field("maxYdist", &CamMove_v2::maxYdist)
      .field("cameraMoveSpeed", &CamMove_v2::cameraMoveSpeed)
      .field("accelerometerSensitive", &CamMove_v2::accelerometerSensitive)
      .field("SpawningEffect", &CamMove_v2::SpawningEffect)
      .field("layersToIgnore", &CamMove_v2::layersToIgnore)
      .field("faderImg", &CamMove_v2::faderImg)
      .method("ClearReservedObj", &CamMove_v2::ClearReservedObj)
      .method("FindSaved", &CamMove_v2::FindSaved)
      .method("SetDarkScreen", &CamMove_v2::SetDarkScreen);
}

hv::SceneObject* CamMove_v2::Saved() {
  CamMove_v2* cam = staticCam.get();
  return cam ? cam->SavedGameObject.get() : nullptr;
}

void CamMove_v2::ClearReservedObj() { SavedGameObject.reset(); }

void CamMove_v2::SetDarkScreen() {
  if (hv::ui::Image* img = faderImg.get()) img->color.a = 1;
}

// Kept for the interface's binding; nothing reads the flag.
void CamMove_v2::SetSpawnLock(bool) {}

namespace {

// The ray through a screen point; false without a camera.
bool rayThrough(const hv::Camera* camera, hv::Vec2 screen, hv::Ray& ray) {
  if (!camera) return false;
  ray = camera->screenPointToRay(screen);
  return true;
}

// Snapshot, classification and spawn look through the scene's main camera.
bool mainCameraRay(hv::Vec2 screen, hv::Ray& ray) { return rayThrough(hv::Camera::main(), screen, ray); }

bool isLivingEntity(const hv::SceneObject* o) { return o && o->getComponent<IPassportData>() != nullptr; }

// A gain from the settings, kept within [lo, hi]; a value outside is logged once
// (until it changes) and clamped.
float gainSetting(const char* key, float def, float lo, float hi, float& lastBad) {
  const float v = hv::SettingsStore::instance().getFloat(key, def);
  if (v >= lo && v <= hi) return v;
  const float used = std::isfinite(v) ? std::clamp(v, lo, hi) : def;
  if (v != lastBad) {
    lastBad = v;
    hv::Log::warning(std::string("settings: \"") + key + "\" = " + std::to_string(v) + " is outside [" +
                     std::to_string(lo) + ", " + std::to_string(hi) + "]; using " + std::to_string(used));
  }
  return used;
}

// Where the camera at `cameraPos` (z kept) must stand for the ray through the
// screen point `spot` to pass through `p`; nullopt when that ray runs nearly
// sideways or away from p's depth. Ray directions do not change as the camera
// slides, so the ray through `spot` now serves.
std::optional<hv::Vec3> standPointFor(const hv::Camera& cam, hv::Vec2 spot, const hv::Vec3& cameraPos,
                                      const hv::Vec3& p) {
  const hv::Ray ray = cam.screenPointToRay(spot);
  const hv::Vec3 o = ray.origin - cameraPos, d = ray.direction;
  if (d.z < 0.05f) return std::nullopt;
  const float s = (p.z - cameraPos.z - o.z) / d.z;
  if (s <= 0) return std::nullopt;
  return hv::Vec3(p.x - o.x - d.x * s, p.y - o.y - d.y * s, cameraPos.z);
}

}  // namespace

float CamMove_v2::PanGain() const {
  static float lastBad = NAN;
  return gainSetting("PanGain", cameraMoveSpeed, kMinPanGain, kMaxPanGain, lastBad);
}

float CamMove_v2::ZoomGain() const {
  static float lastBad = NAN;
  return gainSetting("ZoomGain", kZoomGain, kMinZoomGain, kMaxZoomGain, lastBad);
}

bool CamMove_v2::PanGlideOn() { return hv::SettingsStore::instance().getInt("PanGlide", 1) != 0; }

void CamMove_v2::clampToBounds(hv::Vec3& p) const {
  p.x = std::clamp(p.x, minXdist, maxXdist);
  p.y = std::clamp(p.y, minYdist, maxYdist);
}

hv::Vec3 CamMove_v2::FollowTarget() const {
  const hv::Vec3 pos = transform().position();
  const hv::SceneObject* saved = SavedGameObject.get();
  if (!saved) return pos;
  const hv::Vec3 feet = saved->transform().position();
  const hv::Vec3 aim = feet + hv::Vec3(0, kFollowLift, 0);
  hv::Vec3 at{aim.x, aim.y, pos.z};
  if (const hv::Camera* cam = _cameraV2.get()) {
    // The middle of the open part of the view; the screen's middle without panels.
    const hv::ui::Rect open = hv::OpenArea::of(sceneObject().world().service<hv::UiSystem>());
    if (auto stand = standPointFor(*cam, open.center(), pos, aim)) at = *stand;
  }
  at.y = std::max(at.y, feet.y + kMinFollowEye);
  return at;
}

void CamMove_v2::FindSaved() {
  if (!SavedGameObject) return;
  _findTime = 0;
  _findFrom = transform().position();
  _glideVelocity = {0, 0, 0};
}

void CamMove_v2::start() {
  staticCam = this;
  _cameraV2 = getComponent<hv::Camera>();
  setFieldOfView(kStartFOV);
}

void CamMove_v2::setFieldOfView(float fov) {
  if (hv::Camera* cam = _cameraV2.get()) cam->fieldOfView = fov;
}

void CamMove_v2::update() {
  hv::Transform& self = transform();

  // Tilt with the device.
  const hv::Vec3 a = hv::Input::acceleration();
  self.setEulerAngles({a.y * accelerometerSensitive, a.x * accelerometerSensitive, a.z});

  // Follow the saved creature while it is steered by hand, keeping it in the
  // middle of what the panels leave open.
  if (isManualMovement && SavedGameObject && !isFinding()) {
    const hv::Vec3 pos = self.position();
    self.setPosition(pos + (FollowTarget() - pos) * 0.03f);
  }

  const int count = hv::Input::touchCount();
  if (count > 0) {
    _glideVelocity = {0, 0, 0};  // a finger down catches a gliding camera
    if (count != _tempTouchsCount) TakeSnapshot(count);
    // Acting before classifying: a sequence's first action comes on its second frame.
    ActOnMode(count);
  }

  if (count == 0)
    EndSequence();
  else if (count == 1)
    ClassifyTouch();
  else if (count == 2)
    CameraMode = SettedMode::CameraZoom;

  DesktopControls();
  StepGlides();
}

void CamMove_v2::StepGlides() {
  const float dt = hv::Time::unscaledDeltaTime();
  hv::Transform& self = transform();
  if (_findTime >= 0) {
    if (!SavedGameObject) {
      _findTime = -1;
      return;
    }
    // Smooth start and stop, towards where the creature is now.
    _findTime += dt;
    const float t = std::clamp(_findTime / kFindGlideSeconds, 0.f, 1.f);
    hv::Vec3 to = FollowTarget();
    clampToBounds(to);
    hv::Vec3 pos = _findFrom + (to - _findFrom) * (t * t * (3 - 2 * t));
    clampToBounds(pos);
    self.setPosition(pos);
    if (t >= 1) _findTime = -1;
    return;
  }
  if (!isGliding()) return;
  hv::Vec3 pos = self.position() + _glideVelocity * dt;
  const hv::Vec3 unclamped = pos;
  clampToBounds(pos);
  if (pos.x != unclamped.x) _glideVelocity.x = 0;  // a bound stops the glide along it
  if (pos.y != unclamped.y) _glideVelocity.y = 0;
  self.setPosition(pos);
  _glideVelocity *= std::exp(-dt / kPanGlideDecay);
  if (glm::length(_glideVelocity) < kGlideStopSpeed) _glideVelocity = {0, 0, 0};
}

void CamMove_v2::TakeSnapshot(int touchCount) {
  hv::Ray ray;
  if (mainCameraRay(hv::Input::getTouch(0).position, ray)) _tempDirectionRay = ray.direction;
  _tempTouchsCount = touchCount;
  if (hv::Camera* cam = _cameraV2.get()) _tempFOV = cam->fieldOfView;
  _tempCameraPos = transform().position();
  _panVelocity = {0, 0, 0};
  const int tracked = std::min(touchCount, kMaxTrackedTouches);
  for (int i = 0; i < tracked; ++i) _touchIDPos[static_cast<size_t>(i)] = hv::Input::getTouch(i).position;
}

void CamMove_v2::ActOnMode(int touchCount) {
  if (isUItouched || isWindowOpened) {
    CameraMode = SettedMode::Awaiting;
    return;
  }
  // Taking hold of the camera or of a thing ends a find glide.
  if (CameraMode == SettedMode::CameraMove || CameraMode == SettedMode::CameraZoom ||
      CameraMode == SettedMode::ObjectMove)
    _findTime = -1;
  switch (CameraMode) {
    case SettedMode::CameraMove: MovedValue(); break;
    case SettedMode::ObjectMove: MovedObjectValue(); break;
    case SettedMode::CameraZoom:
      if (touchCount > 1) {
        CameraZoom();
      } else {
        // The finger left behind pans from the snapshot just taken.
        CameraMode = SettedMode::CameraMove;
        IDontWannaSpawnObject = true;
      }
      break;
    case SettedMode::ObjectSpawn:
      if (glm::length(hv::Input::getTouch(0).position - _touchIDPos[0]) < 1)
        SpawnSelectedObject();
      else
        CameraMode = SettedMode::CameraMove;  // the tap became a pan
      break;
    case SettedMode::None:
    case SettedMode::InteractiveTip:
    case SettedMode::Awaiting: break;
  }
}

void CamMove_v2::ClassifyTouch() {
  const hv::Touch t0 = hv::Input::getTouch(0);
  if (t0.phase == hv::TouchPhase::Began && hv::EventSystem::isPointerOverUI(t0.fingerId)) {
    hv::Log::info("Палец задел UI");
    CameraMode = SettedMode::Awaiting;
    isUItouched = true;
    return;
  }
  if (isUItouched) return;

  hv::Ray ray;
  hv::RaycastHit hit;
  if (!mainCameraRay(t0.position, ray)) return;
  if (!hv::Physics::raycast(ray.origin, ray.direction, hit)) {
    // A sequence begun on the sky has nothing to spawn on or drag: it pans.
    if (CameraMode == SettedMode::None) {
      CameraMode = SettedMode::CameraMove;
      IDontWannaSpawnObject = true;
    }
    return;
  }

  // The entity test looks at what the hit reports (the body's object); the saved
  // object is the collider's own object.
  if (!SavedGameObject && isLivingEntity(hit.body)) SavedGameObject = hit.object;

  if (CameraMode != SettedMode::None && IDontWannaSpawnObject) return;

  if (hit.body->compareTag("Interactable")) {
    CameraMode = SettedMode::ObjectMove;
    SelectedObject = hit.body;
  } else if (hit.body->compareTag("W_Interactive")) {
    CameraMode = SettedMode::InteractiveTip;
  } else {
    CameraMode = SettedMode::ObjectSpawn;
  }
  IDontWannaSpawnObject = true;
}

void CamMove_v2::EndSequence() {
  // A pan whose finger just lifted glides on at the speed it had.
  if (CameraMode == SettedMode::CameraMove && _tempTouchsCount > 0 && PanGlideOn())
    _glideVelocity = _panVelocity;
  _panVelocity = {0, 0, 0};
  CameraMode = SettedMode::None;
  isUItouched = false;
  _touchIDPos.fill(hv::Vec2(0, 0));
  SelectedObject.reset();
  _tempTouchsCount = 0;
  IDontWannaSpawnObject = false;
}

void CamMove_v2::MovedValue() {
  hv::Ray ray;
  if (!rayThrough(_cameraV2.get(), hv::Input::getTouch(0).position, ray)) return;
  const hv::Vec3 d = ray.direction;
  const hv::Vec3& P = _tempCameraPos;
  const hv::Vec3& D = _tempDirectionRay;
  const float gain = PanGain();
  const hv::Vec3 target{P.x - (D.x - d.x) * gain, P.y - (D.y - d.y) * gain, P.z};

  hv::Transform& self = transform();
  const hv::Vec3 was = self.position();
  hv::Vec3 pos = was;
  pos += (target - pos) * 0.1f;
  clampToBounds(pos);
  self.setPosition(pos);
  // The speed a glide starts from, smoothed over the last few frames.
  if (const float dt = hv::Time::unscaledDeltaTime(); dt > 0)
    _panVelocity = _panVelocity * 0.5f + (pos - was) * (0.5f / dt);
}

void CamMove_v2::CameraZoom() {
  hv::Camera* cam = _cameraV2.get();
  if (!cam) return;
  // Only the horizontal span counts: the points are the fingers' x on a line.
  const hv::Vec2 now0{hv::Input::getTouch(0).position.x, 0}, now1{hv::Input::getTouch(1).position.x, 0};
  const hv::Vec2 was0{_touchIDPos[0].x, 0}, was1{_touchIDPos[1].x, 0};
  const float change = Mats::DistanceOf2points(now0, now1, was0, was1, ZoomGain());
  cam->fieldOfView = std::clamp(_tempFOV - change, kMinFOV, kMaxFOV);
}

void CamMove_v2::MovedObjectValue() {
  hv::SceneObject* o = SelectedObject.get();
  hv::Rigidbody* body = o ? o->getComponent<hv::Rigidbody>() : nullptr;
  if (!body || hv::Input::touchCount() == 0) {
    CameraMode = SettedMode::Awaiting;
    return;
  }
  hv::Ray ray;
  hv::RaycastHit hit;
  if (!rayThrough(_cameraV2.get(), hv::Input::getTouch(0).position, ray) ||
      !hv::Physics::raycast(ray.origin, ray.direction, hit, INFINITY, layersToIgnore))
    return;
  const hv::Vec3 target = hit.point + hit.normal * 5.f;
  const hv::Vec3 velocity = (target - o->transform().position()) * 5.f;
  body->setVelocity(velocity);
  // Paused, no step moves the body: it is carried at that velocity over the real
  // frame time instead (at most a tenth of a second, so a stall cannot fling it
  // past the finger), and keeps the velocity for when the game runs again.
  if (hv::Time::timeScale() <= 0)
    body->movePosition(o->transform().position() + velocity * std::min(hv::Time::unscaledDeltaTime(), 0.1f));
  // A carried creature leaves its navigation surface until it is put down.
  if (auto* ground = o->getComponent<NavAgentGroundCheck>()) ground->DisableNavmesh();
}

namespace {

// How far the solid colliders of obj reach from its pivot towards -n, whatever yaw
// it is given about its pivot.
float reachBehind(const hv::SceneObject& obj, const hv::Vec3& n) {
  const hv::Vec3 pivot = obj.transform().position();
  const float sideways = std::hypot(n.x, n.z);
  float reach = 0;
  for (const hv::Collider* c : obj.getComponentsInChildren<hv::Collider>(true)) {
    if (c->isTrigger) continue;
    const hv::Bounds b = c->bounds();
    const hv::Vec3 lo = b.min - pivot, hi = b.max - pivot;
    const float radius = std::max(
        {std::hypot(lo.x, lo.z), std::hypot(hi.x, lo.z), std::hypot(lo.x, hi.z), std::hypot(hi.x, hi.z)});
    reach = std::max(reach, std::max(-n.y * lo.y, -n.y * hi.y) + radius * sideways);
  }
  return reach;
}

}  // namespace

hv::Vec3 CamMove_v2::SpawnPoint(const hv::SceneObject& chosen, const hv::Vec3& hitPoint,
                                const hv::Vec3& hitNormal, const hv::Vec3& rayDirection) {
  // The side of the face the ray came from, whichever way the shape reports it.
  const hv::Vec3 n = glm::dot(hitNormal, rayDirection) > 0 ? -hitNormal : hitNormal;
  return hitPoint + n * std::max(kSpawnOffset, reachBehind(chosen, n) + kSpawnClearance);
}

void CamMove_v2::SpawnSelectedObject() {
  const hv::Touch t0 = hv::Input::getTouch(0);
  if (t0.phase != hv::TouchPhase::Ended) return;

  hv::Ray ray;
  hv::RaycastHit hit;
  hv::SceneObject* chosen = SPAWN_lists::Selected();
  if (chosen && mainCameraRay(t0.position, ray) && hv::Physics::raycast(ray.origin, ray.direction, hit)) {
    hv::World& world = sceneObject().world();
    const hv::Vec3 at = SpawnPoint(*chosen, hit.point, hit.normal, ray.direction);
    // A point inside the map's fixed geometry is no place: the face tapped was an
    // edge against the unseen shell (the front of a slab), and what came out there
    // would be pushed out of the building and fall away.
    const hv::Collider* inside = nullptr;
    for (const hv::Collider* c :
         hv::Physics::overlapSphere(at, 0.05f, hv::Physics::kAllLayers, hv::QueryTriggers::Ignore))
      if (!c->attachedRigidbody()) inside = c;
    // Nor may the way out from the face tapped pass through the map (the unseen
    // shell included): off the underside of someone standing or lying on a floor
    // it would go through that floor and out of the bottom of the map.
    const hv::Collider* past = nullptr;
    if (!inside) {
      const hv::Vec3 out = at - hit.point;
      for (const hv::RaycastHit& h : hv::Physics::raycastAll(
               hit.point, out, glm::length(out), hv::Physics::kAllLayers, hv::QueryTriggers::Ignore))
        if (h.collider && h.collider != hit.collider && !h.collider->attachedRigidbody()) {
          past = h.collider;
          break;
        }
    }
    if (inside) {
      hv::Log::info("No room to spawn inside " + inside->sceneObject().name());
    } else if (past) {
      hv::Log::info("No room to spawn past " + past->sceneObject().name());
    } else {
      const hv::Quat upright(1, 0, 0, 0);
      hv::SceneObject* spawned = world.instantiate(*chosen, at, upright);
      if (hv::SceneObject* effect = SpawningEffect.get()) world.instantiate(*effect, at, upright);
      if (spawned)
        spawned->transform().setEulerAngles({0, static_cast<float>(Mats::GetRandomInteger(0, 360)), 0});
    }
  }
  hv::Log::info("Спавним объект " + std::to_string(t0.fingerId));
}

// --- Desktop extras ----------------------------------------------------------

namespace {

// The guarded window drawn on top: the last one in the interface's draw order, or
// the last one found when no guarded window has anything drawn.
CamV2SpawnLocker* topmostOpenWindow(hv::World& world) {
  CamV2SpawnLocker* top = nullptr;
  for (hv::ui::Graphic* g : world.service<hv::UiSystem>().graphicsInOrder(false))
    if (auto* locker = g->sceneObject().getComponentInParent<CamV2SpawnLocker>();
        locker && locker->isActiveAndEnabled())
      top = locker;
  if (top) return top;
  auto all = world.findObjectsOfType<CamV2SpawnLocker>();
  return all.empty() ? nullptr : all.back();
}

}  // namespace

void CamMove_v2::WheelZoom(float notches, hv::Vec2 pointer) {
  hv::Camera* cam = _cameraV2.get();
  if (!cam) return;
  const hv::Ray before = cam->screenPointToRay(pointer);
  hv::RaycastHit hit;
  const hv::Vec3 under = hv::Physics::raycast(before.origin, before.direction, hit)
                             ? hit.point
                             : before.point(kWheelFallbackDepth);
  const float change = ZoomGain() * notches * kWheelNotchSpread * 0.5f;
  cam->fieldOfView = std::clamp(cam->fieldOfView - change, kMinFOV, kMaxFOV);
  if (auto at = standPointFor(*cam, pointer, transform().position(), under)) {
    clampToBounds(*at);
    transform().setPosition(*at);
  }
  _findTime = -1;
  _glideVelocity = {0, 0, 0};
}

void CamMove_v2::DesktopControls() {
  // The wheel zooms as a pinch would, only between gestures and never through a
  // window or over the interface, towards the point under the pointer: the camera
  // slides so that point stays under it (within the pan bounds).
  const float notches = hv::Input::mouseScrollDelta().y;
  if (notches != 0 && hv::Input::touchCount() == 0 && !isWindowOpened &&
      !hv::EventSystem::isPointerOverUI()) {
    WheelZoom(notches, hv::Input::mousePosition());
  }

  // F finds the saved creature, unless a text field takes the typing.
  if (hv::Input::getKeyDown("f") && !sceneObject().world().service<hv::UiSystem>().focusedField())
    FindSaved();

  // Escape closes the window on top; its guard lifts the block as it is disabled.
  if (hv::Input::getKeyDown("escape"))
    if (CamV2SpawnLocker* locker = topmostOpenWindow(sceneObject().world()))
      locker->sceneObject().setActive(false);
}

HV_REGISTER_COMPONENT(CamMove_v2);

}  // namespace Halvane
