#pragma once
// The scroll buttons of the catalogue grid.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace hv {
class Task;
}

namespace Halvane {

// A scroll button: each press moves the window offsetScale entries, one every
// delaySpeed ms, with a click sound from the main camera. Presses overlap.
class BTN_UpToDown : public hv::Component {
  HV_CLASS(BTN_UpToDown, hv::Component)
 public:
  static constexpr int kTopSound = 3;  // played when the window is already at the top

  int32_t whatSoundPlayByCameraMain = 0;
  int32_t offsetScale = 5;
  int32_t delaySpeed = 100;

  void ArraySetUp();
  void ArraySetDown();
  static void reflect(hv::ClassBuilder<BTN_UpToDown>& c);

 private:
  hv::Task scrollDown();
  hv::Task scrollUp();
};

}  // namespace Halvane
