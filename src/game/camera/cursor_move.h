#pragma once
// The pointer image the game draws instead of the system's pointer.
#include <array>
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Camera;
namespace ui {
class RectTransform;
}
}  // namespace hv

namespace Halvane {

// The pointer image: follows the mouse (or the first touch) and shows one of two pictures.
class Cursor_move : public hv::Component {
  HV_CLASS(Cursor_move, hv::Component)
 public:
  static hv::Ref<Cursor_move> CM_stat;

  hv::Ref<hv::ui::RectTransform> m_ParentRect;
  hv::Ref<hv::Camera> m_Camera;
  hv::Ref<hv::ui::RectTransform> m_ImageRect;
  std::array<hv::SpriteRef, 2> m_Sprite{};
  int32_t CursorModes = 0;

  int32_t CursorFunctionModes() const { return CursorModes; }
  // Shows m_Sprite[mode] on its own image; a mode without a picture is ignored.
  void CursorFunctionModes(int32_t mode);
  static void SetCursorMode(int32_t mode);

  void start() override;
  void onEnable() override;
  void onDisable() override;
  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<Cursor_move>& c) {
    c.field("m_ParentRect", &Cursor_move::m_ParentRect)
        .field("m_Camera", &Cursor_move::m_Camera)
        .field("m_ImageRect", &Cursor_move::m_ImageRect)
        .field("m_Sprite", &Cursor_move::m_Sprite)
        .field("CursorModes", &Cursor_move::CursorModes);
  }
};

}  // namespace Halvane
