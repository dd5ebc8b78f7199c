/*
 * Turns the element's rectangle into a camera viewport given in fractions of the screen. Two
 * opposite corners are mapped to screen pixels and divided by the screen size, again on each
 * lateUpdate.
 */
#include "game/hud/preview_viewport.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace Halvane {

HV_REGISTER_COMPONENT(PreviewViewport);

void PreviewViewport::reflect(hv::ClassBuilder<PreviewViewport>& c) {
  c.field("camera", &PreviewViewport::camera);
}

void PreviewViewport::lateUpdate() {
  hv::SceneObject* o = camera.get();
  auto* rt = sceneObject().getComponent<hv::ui::RectTransform>();
  if (!o || !rt) return;
  hv::Camera* cam = o->getComponentInChildren<hv::Camera>(true);
  if (!cam) return;
  const hv::Vec2 screen = sceneObject().world().service<hv::UiSystem>().screenSize();
  const hv::ui::Affine2 m = rt->localToScreen();
  const hv::ui::Rect r = rt->rect();
  const hv::Vec2 a = m.apply(r.min), b = m.apply(r.max());
  // The mapping may swap the corners, so they are sorted first. On a 1000 by 500 screen, (600,
  // 100) and (200, 300) give lo (0.2, 0.2) and hi (0.6, 0.6), a viewport 0.4 wide and 0.4 high.
  const hv::Vec2 lo = glm::min(a, b) / screen, hi = glm::max(a, b) / screen;
  cam->rect = hv::Vec4(lo.x, lo.y, std::max(0.f, hi.x - lo.x), std::max(0.f, hi.y - lo.y));
}

void PreviewViewport::onDisable() {
  if (hv::SceneObject* o = camera.get()) o->setActive(false);
}

}  // namespace Halvane
