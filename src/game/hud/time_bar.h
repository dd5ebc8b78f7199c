#pragma once
// The time controls of the gameplay screen: pause and five speeds (0.25x to 4x)
// through the engine's time scale, as a compact bar of touch-sized buttons and as
// desktop keys (Space pauses and resumes; 1 to 6 press the bar's buttons left to
// right; + and - step the speed).
//
// Only game time changes speed: the physics step stays 0.02 s of game time, so
// the world behaves the same at every speed, only sooner or later; millisecond
// waits (skill reloads, catalogue scrolling) and the interface run on real time.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv::ui {
class Button;
class Canvas;
}  // namespace hv::ui

namespace Halvane {

class TimeBar : public hv::Component {
  HV_CLASS(TimeBar, hv::Component)
 public:
  static constexpr std::array<float, 5> kSpeeds{0.25f, 0.5f, 1, 2, 4};
  static constexpr int kNormalSpeed = 2;  // 1x
  // Sizes in dp: a button is as tall as a fingertip needs.
  static constexpr float kButtonHeightDp = 48;
  static constexpr float kButtonWidthDp = 56;
  static constexpr float kGapDp = 4;
  static constexpr float kPaddingDp = 6;
  static constexpr float kFontDp = 20;

  // The pause button, then one button per speed, in the order of kSpeeds; each is
  // laid out by the bar, left to right.
  std::vector<hv::Ref<hv::ui::Button>> buttons;
  // Shown on the pause button while the game runs, and while it is paused.
  hv::Ref<hv::SceneObject> pauseIcon;
  hv::Ref<hv::SceneObject> playIcon;
  hv::Color buttonColor{0.13f, 0.17f, 0.23f, 0.95f};
  hv::Color chosenColor{0.1f, 0.36f, 0.46f, 0.95f};
  hv::Color pausedColor{0.42f, 0.3f, 0.1f, 0.95f};

  bool paused() const { return paused_; }
  // The chosen speed, or the one offered nearest to a speed the screen opened at.
  int speedIndex() const { return speed_; }
  // The time scale the bar asks for: 0 while paused.
  float timeScale() const;

  // Pauses, or resumes at the chosen speed.
  void Pause();
  // Chooses kSpeeds[index] and runs; an index out of range changes nothing.
  void SetSpeed(int index);
  void Faster();
  void Slower();

  // Canvas units per dp on a display of `dpi` under a canvas drawn `canvasScale`
  // pixels per unit. The one place the bar turns dp into its canvas's units.
  static float CanvasUnitsPerDp(float dpi, float canvasScale);

  void start() override;
  void update() override;
  void lateUpdate() override;
  void onDestroy() override;
  static void reflect(hv::ClassBuilder<TimeBar>& c);

 private:
  void apply();
  void keys();
  void layOut();
  void showState();

  bool paused_ = false;
  int speed_ = kNormalSpeed;
};

}  // namespace Halvane
