#pragma once
// The view settings window and what it keeps: the interface scale ("UiScale",
// percent, 75..200, default 100), applied to the interface every frame so a change
// shows at once, and the switches of the frame-time read-out ("FrameTime", 0/1,
// default 0) and of pan glide ("PanGlide", 0/1, default 1), which their owners
// read every frame. Sits on the interface's canvas.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Text;
}

namespace Halvane {

class ViewSettings : public hv::Component {
  HV_CLASS(ViewSettings, hv::Component)
 public:
  static constexpr int kMinScale = 75, kMaxScale = 200, kScaleStep = 25;

  hv::Ref<hv::ui::Text> scaleLabel;      // "125 %"
  hv::Ref<hv::ui::Text> scaleNote;       // what the screen holds the scale to, when lower
  hv::Ref<hv::ui::Text> frameTimeLabel;  // "On" / "Off"
  hv::Ref<hv::ui::Text> panGlideLabel;

  // The stored scale in percent, clamped to the range; a value out of range is
  // one warning line (once per value).
  static int Scale();
  static bool FrameTime();
  static bool PanGlide();

  void ScaleUp();
  void ScaleDown();
  void ToggleFrameTime();
  void TogglePanGlide();

  void update() override;
  static void reflect(hv::ClassBuilder<ViewSettings>& c);

 private:
  void apply();
};

}  // namespace Halvane
