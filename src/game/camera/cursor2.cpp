/*
 * Places a marker under one touch and fades it once that touch is gone, copying the camera's mode
 * into the label each frame.
 */
#include "game/camera/cursor2.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/camera/place_at.h"

namespace Halvane {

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

  if (hv::ui::Text* label = tSource.get()) {
    const CamMove_v2* cam = CamMove_v2::staticCam.get();
    const SettedMode mode = cam ? cam->CameraMode : SettedMode::None;
    label->text = mode != SettedMode::None ? SettedModeName(mode) : "";
    if (image) label->color = image->color;
  }

  // Runs after the fade, so a held marker is refilled to 1 each frame and drawn at 0.95; after the
  // lift aChannel steps down through 0.95 and 0.90 towards 0.
  if (idOfTouch >= 0 && idOfTouch < hv::Input::touchCount()) {
    placeAt(rect.get(), CanvasRect.get(), hv::Input::getTouch(idOfTouch).position);
    aChannel = 1;
  }
}

HV_REGISTER_COMPONENT(Cursor2);

}  // namespace Halvane
