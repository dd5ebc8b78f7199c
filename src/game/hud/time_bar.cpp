/*
 * Drives the game's time scale from a row of buttons and the keyboard, and lays that row out. The
 * state is paused_ and speed_, an index into kSpeeds; Pause and SetSpeed change it and push the
 * result out through apply, and Faster and Slower go through SetSpeed. start derives the state
 * from the running time scale without setting it. In each frame update reads the keys, then
 * lateUpdate sizes and colours the row. Button 0 is pause, and button i stands for speed i - 1.
 */
#include "game/hud/time_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/display.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace Halvane {

HV_REGISTER_COMPONENT(TimeBar);

void TimeBar::reflect(hv::ClassBuilder<TimeBar>& c) {
  c.field("buttons", &TimeBar::buttons)
      .field("pauseIcon", &TimeBar::pauseIcon)
      .field("playIcon", &TimeBar::playIcon)
      .field("buttonColor", &TimeBar::buttonColor)
      .field("chosenColor", &TimeBar::chosenColor)
      .field("pausedColor", &TimeBar::pausedColor)
      .method("Pause", &TimeBar::Pause)
      .method("SetSpeed", &TimeBar::SetSpeed)
      .method("Faster", &TimeBar::Faster)
      .method("Slower", &TimeBar::Slower);
}

// speed_ is kept during a pause, so a second call of Pause returns to the same speed.
float TimeBar::timeScale() const { return paused_ ? 0.f : kSpeeds[static_cast<size_t>(speed_)]; }

void TimeBar::Pause() {
  paused_ = !paused_;
  apply();
}

void TimeBar::SetSpeed(int index) {
  if (index < 0 || index >= static_cast<int>(kSpeeds.size())) return;
  speed_ = index;
  // Choosing a speed also ends a pause, so Faster and Slower resume the game even when speed_ is
  // already the last or the first.
  paused_ = false;
  apply();
}

void TimeBar::Faster() { SetSpeed(std::min(speed_ + 1, static_cast<int>(kSpeeds.size()) - 1)); }

void TimeBar::Slower() { SetSpeed(std::max(speed_ - 1, 0)); }

void TimeBar::apply() { hv::Time::setTimeScale(timeScale()); }

float TimeBar::CanvasUnitsPerDp(float dpi, float canvasScale) {
  // A dpi that is zero, negative, infinite or NaN counts as the baseline, 1 pixel per dp. Twice
  // the baseline on a canvas scale of 2 gives 2 / 2 = 1 unit.
  const float pixelsPerDp =
      (std::isfinite(dpi) && dpi > 0 ? dpi : hv::Display::kBaselineDpi) / hv::Display::kBaselineDpi;
  return pixelsPerDp / (canvasScale > 0 ? canvasScale : 1.f);
}

float TimeBar::UnitsPerDp(const hv::ui::Canvas& canvas) {
  if (canvas.scaleMode == hv::ui::CanvasScaleMode::ConstantPhysicalSize) return 1;
  const hv::UiSystem* ui = hv::UiSystem::current();
  const float ppd = ui ? ui->pixelsPerDp() * ui->interfaceScale() : 1;
  // CanvasUnitsPerDp expects a dpi and divides by the baseline, so the ratio is multiplied by it
  // first.
  return CanvasUnitsPerDp(ppd * hv::Display::kBaselineDpi, canvas.scaleFactor());
}

void TimeBar::start() {
  // The scale the screen opens at (the command line's --time-scale) is kept as it
  // is: the bar resumes at, and steps from, the speed it offers nearest to it.
  const double now = hv::Time::timeScale();
  paused_ = now <= 0;
  speed_ = kNormalSpeed;
  if (now > 0) {
    double best = INFINITY;
    // Nearness goes by ratio, through the logarithm, which is why a scale of 0 is kept out.
    // Between speeds of 1 and 4, a scale of 2.2 would pick 4 (1.8 times away) over 1 (2.2 times
    // away), though 1 is closer by difference.
    for (size_t i = 0; i < kSpeeds.size(); ++i)
      if (const double d = std::abs(std::log(now / kSpeeds[i])); d < best) {
        best = d;
        speed_ = static_cast<int>(i);
      }
  }
}

void TimeBar::onDestroy() {
  // Leaving the gameplay screen never leaves the next one paused or fast.
  if (hv::World::currentOrNull()) hv::Time::setTimeScale(1);
}

void TimeBar::update() { keys(); }

void TimeBar::keys() {
  // Typing into a text field is not a shortcut.
  if (hv::UiSystem* ui = hv::UiSystem::current(); ui && ui->focusedField()) return;
  if (hv::Input::getKeyDown("space") || hv::Input::getKeyDown("1") || hv::Input::getKeyDown("keypad 1"))
    Pause();
  for (int i = 0; i < static_cast<int>(kSpeeds.size()); ++i) {
    // Key 1 is taken by the pause, so the speeds begin at key 2: index 0 answers to "2".
    const std::string digit = std::to_string(i + 2);
    if (hv::Input::getKeyDown(digit) || hv::Input::getKeyDown("keypad " + digit)) SetSpeed(i);
  }
  // "=" is the unshifted "+" of most keyboards.
  if (hv::Input::getKeyDown("=") || hv::Input::getKeyDown("+") || hv::Input::getKeyDown("keypad +")) Faster();
  if (hv::Input::getKeyDown("-") || hv::Input::getKeyDown("keypad -")) Slower();
}

void TimeBar::lateUpdate() {
  layOut();
  showState();
}

void TimeBar::layOut() {
  auto* bar = getComponent<hv::ui::RectTransform>();
  const hv::ui::Canvas* canvas = bar ? bar->canvas() : nullptr;
  if (!canvas) return;
  const float u = UnitsPerDp(*canvas);
  const float w = kButtonWidthDp * u, h = kButtonHeightDp * u, gap = kGapDp * u, pad = kPaddingDp * u;
  const float n = static_cast<float>(buttons.size());
  // Gaps lie only between buttons: three need 3 widths and 2 gaps. The max keeps an empty row from
  // counting a gap of -1.
  bar->sizeDelta = {2 * pad + n * w + std::max(0.f, n - 1) * gap, 2 * pad + h};
  float x = pad;
  for (const hv::Ref<hv::ui::Button>& ref : buttons) {
    hv::ui::Button* b = ref.get();
    if (!b) continue;
    if (auto* r = b->getComponent<hv::ui::RectTransform>()) {
      // With anchor and pivot both at the left middle, x is the distance from the bar's left edge
      // to the button's.
      r->anchorMin = r->anchorMax = {0, 0.5f};
      r->pivot = {0, 0.5f};
      r->anchoredPosition = {x, 0};
      r->sizeDelta = {w, h};
    }
    for (hv::ui::Text* t : b->sceneObject().getComponentsInChildren<hv::ui::Text>(true))
      t->fontSize = kFontDp * u;
    x += w + gap;
  }
  // The icons keep their shape: a square of 24 dp, their parts in proportion.
  for (const hv::Ref<hv::SceneObject>& icon : {pauseIcon, playIcon})
    if (hv::SceneObject* o = icon.get())
      if (auto* r = o->getComponent<hv::ui::RectTransform>()) r->sizeDelta = {24 * u, 24 * u};
}

void TimeBar::showState() {
  // Button i reads kSpeeds[i - 1], so the row may hold at most one button more than there are
  // speeds.
  for (size_t i = 0; i < buttons.size(); ++i) {
    hv::ui::Button* b = buttons[i].get();
    hv::ui::Graphic* g = b ? b->target() : nullptr;
    if (!g) continue;
    // A speed is lit when the game runs at it, or, paused, will resume at it.
    const bool chosen = i == 0    ? paused_
                        : paused_ ? static_cast<int>(i) - 1 == speed_
                                  : hv::Time::timeScale() == static_cast<double>(kSpeeds[i - 1]);
    // While the game runs at a scale that is not in kSpeeds, as can happen after start, no button
    // is lit.
    g->color = !chosen ? buttonColor : i == 0 ? pausedColor : chosenColor;
  }
  // The icon shows what a press will do, not the present state: pause while running, play while
  // paused.
  if (hv::SceneObject* o = pauseIcon.get()) o->setActive(!paused_);
  if (hv::SceneObject* o = playIcon.get()) o->setActive(paused_);
}

}  // namespace Halvane
