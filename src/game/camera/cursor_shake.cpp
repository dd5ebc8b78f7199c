/*
 * Drives small feedback components around the camera. The touch marker and the pointer image both
 * turn a screen point into a UI position through placeAt, and the marker also reads its label from
 * the live CamMove_v2. The jitter and the blur switch work on their own object alone. The pointer
 * and the blur switch publish themselves in static refs at start.
 */
#include "game/camera/cursor_shake.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/settings_store.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move.h"
#include "game/entities/mats.h"

namespace Halvane {

namespace {

// A screen point as the anchored position of an element centred in `parent`.
void placeAt(hv::ui::RectTransform* element, const hv::ui::RectTransform* parent, hv::Vec2 screen) {
  if (!element || !parent) return;
  hv::Vec2 local;
  // A failed conversion keeps the element's last position, so the uninitialised local is never
  // written to it.
  if (hv::RectTransformUtility::screenPointToLocalPointInRectangle(*parent, screen, local))
    element->anchoredPosition = local;
}

}  // namespace

// --- Cursor2 ------------------------------------------------------------------

void Cursor2::start() {
  iSource = getComponent<hv::ui::Image>();
  if (transform().childCount() > 0) tSource = transform().child(0).sceneObject().getComponent<hv::ui::Text>();
  rect = getComponent<hv::ui::RectTransform>();
}

void Cursor2::update() {
  hv::ui::Image* image = iSource.get();
  if (aChannel > 0) {
    aChannel = std::max(0.f, aChannel - kFadeStep);
    if (image) image->color.a = aChannel;
  }

  // Comes after the fade so that the label copies this frame's alpha, not the previous one.
  if (hv::ui::Text* label = tSource.get()) {
    const CamMove_v2* cam = CamMove_v2::staticCam.get();
    const SettedMode mode = cam ? cam->CameraMode : SettedMode::None;
    label->text = mode != SettedMode::None ? SettedModeName(mode) : "";
    if (image) label->color = image->color;
  }

  // idOfTouch is a position in the current touch list, so a marker with idOfTouch 1 is placed only
  // while two or more fingers are down.
  if (idOfTouch >= 0 && idOfTouch < hv::Input::touchCount()) {
    placeAt(rect.get(), CanvasRect.get(), hv::Input::getTouch(idOfTouch).position);
    aChannel = 1;
  }
}

// --- Cursor_move --------------------------------------------------------------

hv::Ref<Cursor_move> Cursor_move::CM_stat;
namespace {
// Initialised for its side effect: it registers the callback that empties CM_stat along with the
// world.
const bool kPointerCleared = hv::clearedWithWorld([] { Cursor_move::CM_stat = {}; });
}  // namespace

void Cursor_move::start() { CM_stat = this; }

// The game draws its own pointer; the system's one would sit on top of it.
void Cursor_move::onEnable() { hv::Input::setSystemCursorVisible(false); }
void Cursor_move::onDisable() { hv::Input::setSystemCursorVisible(true); }

void Cursor_move::CursorFunctionModes(int32_t mode) {
  if (mode < 0 || mode >= static_cast<int32_t>(m_Sprite.size())) return;
  CursorModes = mode;
  if (auto* image = getComponent<hv::ui::Image>()) image->sprite = m_Sprite[static_cast<size_t>(mode)];
}

void Cursor_move::SetCursorMode(int32_t mode) {
  if (Cursor_move* c = CM_stat.get()) c->CursorFunctionModes(mode);
}

void Cursor_move::lateUpdate() {
  const hv::Vec2 pointer =
      hv::Input::touchCount() > 0 ? hv::Input::getTouch(0).position : hv::Input::mousePosition();
  placeAt(m_ImageRect.get(), m_ParentRect.get(), pointer);
}

// --- Shake --------------------------------------------------------------------

void Shake::start() { StartPos = transform().position(); }

void Shake::update() {
  if (timer >= 0) {
    randomForShake = Mats::GetRandomInteger(0, 1000);
    timer = 100;
  }
  // With draws between 0 and 1000, about one in twenty reaches 950. A negative timer keeps the
  // last draw, so the initial 0 means no jump.
  if (randomForShake >= 950) {
    const hv::Vec3 offset{static_cast<float>(Mats::GetRandomInteger(0, 10)),
                          static_cast<float>(Mats::GetRandomInteger(0, 10)),
                          static_cast<float>(Mats::GetRandomInteger(0, 10))};
    // Offsets start from StartPos, not the current position, so jumps never add up: draws of 4, 0
    // and 7 at the default 0.01 give 0.04, 0 and 0.07. The object stays there until something
    // moves it again.
    transform().setPosition(StartPos + offset * SubstractorValue);
  }
}

// --- IfEnabledCameraShaking ---------------------------------------------------

hv::Ref<IfEnabledCameraShaking> IfEnabledCameraShaking::ifEnabledStatic;
namespace {
const bool kShakingCleared = hv::clearedWithWorld([] { IfEnabledCameraShaking::ifEnabledStatic = {}; });
}  // namespace

void IfEnabledCameraShaking::start() {
  ifEnabledStatic = this;
  checkBlurOptions();
}

// Any MBlur value other than 1 turns the effects off. start calls this too, so the stored setting
// applies without a visit to the settings window.
void IfEnabledCameraShaking::checkBlurOptions() {
  // The engine's one temporal effect stands for the jitter, velocity and
  // reprojection parts together; every such effect on the camera follows the setting.
  const bool on = hv::SettingsStore::instance().getInt("MBlur") == 1;
  for (hv::TemporalAntialiasing* blur : sceneObject().getComponents<hv::TemporalAntialiasing>())
    blur->setEnabled(on);
}

// --- Raycast_mouse ------------------------------------------------------------

void Raycast_mouse::start() {
  // Looked up once, so a camera that becomes the main one later is not picked up here.
  _mainCamera = hv::Camera::main();
  if (!_mainCamera) hv::Log::warning("_mainCamera is NULL");
}

HV_REGISTER_COMPONENT(Cursor2);
HV_REGISTER_COMPONENT(Cursor_move);
HV_REGISTER_COMPONENT(Shake);
HV_REGISTER_COMPONENT(IfEnabledCameraShaking);
HV_REGISTER_COMPONENT(Raycast_mouse);

}  // namespace Halvane
