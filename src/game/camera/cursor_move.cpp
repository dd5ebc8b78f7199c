/*
 * Keeps the game's pointer image under the first touch or, with no touch, the mouse, and lets
 * other code change its picture through the static CM_stat.
 */
#include "game/camera/cursor_move.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/camera/place_at.h"

namespace Halvane {

hv::Ref<Cursor_move> Cursor_move::CM_stat;
namespace {
const bool kPointerCleared = hv::clearedWithWorld([] { Cursor_move::CM_stat = {}; });
}  // namespace

void Cursor_move::start() { CM_stat = this; }

// The game draws its own pointer; the system's one would sit on top of it.
void Cursor_move::onEnable() { hv::Input::setSystemCursorVisible(false); }
void Cursor_move::onDisable() { hv::Input::setSystemCursorVisible(true); }

void Cursor_move::CursorFunctionModes(int32_t mode) {
  // Modes 0 and 1 have a slot in m_Sprite; 2 or -1 returns here, leaving both CursorModes and the
  // picture as they were.
  if (mode < 0 || mode >= static_cast<int32_t>(m_Sprite.size())) return;
  CursorModes = mode;
  if (auto* image = getComponent<hv::ui::Image>()) image->sprite = m_Sprite[static_cast<size_t>(mode)];
}

// Does nothing until start has set CM_stat.
void Cursor_move::SetCursorMode(int32_t mode) {
  if (Cursor_move* c = CM_stat.get()) c->CursorFunctionModes(mode);
}

void Cursor_move::lateUpdate() {
  const hv::Vec2 pointer =
      hv::Input::touchCount() > 0 ? hv::Input::getTouch(0).position : hv::Input::mousePosition();
  placeAt(m_ImageRect.get(), m_ParentRect.get(), pointer);
}

HV_REGISTER_COMPONENT(Cursor_move);

}  // namespace Halvane
