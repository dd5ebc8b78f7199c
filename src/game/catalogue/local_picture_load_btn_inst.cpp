/*
 * Refreshes a slot button's picture by polling: each frame starts one more delayed routine, so
 * several can be waiting at once.
 */
#include "game/catalogue/local_picture_load_btn_inst.h"

#include <exception>

#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/catalogue/catalogue_pictures.h"

namespace Halvane {

HV_REGISTER_COMPONENT(LocalPictureLoadBTNInst);

hv::ui::Image* LocalPictureLoadBTNInst::image() const { return sceneObject().getComponent<hv::ui::Image>(); }

void LocalPictureLoadBTNInst::update() { startRoutine(reloadLater()); }

hv::Task LocalPictureLoadBTNInst::reloadLater() {
  co_await hv::waitMs(kDelayMs);
  // Any failure here only ends this routine; the next frame's one tries again.
  try {
    // Everything is looked up after the wait, so the label read is the one showing now, not the
    // one from the frame that started the routine.
    hv::ui::Image* img = image();
    hv::Transform* parent = transform().parent();
    if (img && parent && parent->childCount() > 0) {
      if (auto* label = parent->child(0).sceneObject().getComponent<hv::ui::Text>())
        showPicture(*img, label->text);
    }
  } catch (const std::exception&) {
    co_return;
  }
  co_await hv::nextFrame();
}

}  // namespace Halvane
