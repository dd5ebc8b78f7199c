#pragma once
// The pictures of the catalogue's slot buttons.
#include "engine/core/component.h"

namespace hv {
class Task;
namespace ui {
class Image;
}
}  // namespace hv

namespace Halvane {

// On a slot button's picture. Every frame it starts a routine that, 256 ms later,
// shows the picture named by the slot's label (the text on the first child of this
// object's parent), so the picture trails the label; "Empty ID" shows none.
class LocalPictureLoadBTNInst : public hv::Component {
  HV_CLASS(LocalPictureLoadBTNInst, hv::Component)
 public:
  static constexpr int kDelayMs = 256;

  hv::ui::Image* image() const;
  void update() override;

 private:
  hv::Task reloadLater();
};

}  // namespace Halvane
