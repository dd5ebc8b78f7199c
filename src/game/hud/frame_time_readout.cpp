#include "game/hud/frame_time_readout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/display_dpi.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/hud/time_bar.h"

namespace Halvane {

HV_REGISTER_COMPONENT(FrameTimeReadout);

void FrameTimeWindow::add(int64_t endNs, int64_t frameNs) {
  frameNs = std::max<int64_t>(0, frameNs);
  frames_.emplace_back(endNs, frameNs);
  totalNs_ += frameNs;
  while (!frames_.empty() && frames_.front().first <= endNs - kWindowNs) {
    totalNs_ -= frames_.front().second;
    frames_.pop_front();
  }
}

float FrameTimeWindow::fps() const {
  if (frames_.empty() || totalNs_ <= 0) return 0;
  return static_cast<float>(static_cast<double>(frames_.size()) * 1e9 / static_cast<double>(totalNs_));
}

float FrameTimeWindow::slowestMs() const {
  int64_t slowest = 0;
  for (const auto& f : frames_) slowest = std::max(slowest, f.second);
  return static_cast<float>(static_cast<double>(slowest) * 1e-6);
}

std::string FrameTimeReadout::Describe(const FrameTimeWindow& w) {
  char line[64];
  std::snprintf(line, sizeof line, "%ld fps\nslowest %.1f ms", std::lround(w.fps()), w.slowestMs());
  return line;
}

void FrameTimeReadout::reflect(hv::ClassBuilder<FrameTimeReadout>& c) {
  c.field("panel", &FrameTimeReadout::panel).field("label", &FrameTimeReadout::label);
}

void FrameTimeReadout::update() {
  const hv::TimeState& t = sceneObject().world().time();
  // The first frame has no length yet.
  if (t.unscaledDeltaNs > 0) window_.add(t.unscaledNs, t.unscaledDeltaNs);

  hv::SettingsStore& settings = hv::SettingsStore::instance();
  const hv::UiSystem* ui = hv::UiSystem::current();
  if (hv::Input::getKeyDown("f3") && !(ui && ui->focusedField()))
    settings.setInt(kSettingKey, settings.getInt(kSettingKey, 0) != 0 ? 0 : 1);
  const bool shown = settings.getInt(kSettingKey, 0) != 0;
  if (hv::SceneObject* p = panel.get(); p && p->activeSelf() != shown) p->setActive(shown);
  if (hv::ui::Text* text = label.get(); text && shown) text->text = Describe(window_);
}

void FrameTimeReadout::lateUpdate() {
  hv::SceneObject* p = panel.get();
  if (!p || !p->activeSelf()) return;
  auto* r = p->getComponent<hv::ui::RectTransform>();
  const hv::ui::Canvas* canvas = r ? r->canvas() : nullptr;
  if (!canvas) return;
  const float u = TimeBar::CanvasUnitsPerDp(hv::ui::displayDpi(), canvas->scaleFactor());
  // Two lines of "slowest 999.9 ms" with room round them.
  r->sizeDelta = {(10 * kFontDp + 2 * kPaddingDp) * u, (2.6f * kFontDp + 2 * kPaddingDp) * u};
  if (hv::ui::Text* text = label.get()) text->fontSize = kFontDp * u;
}

}  // namespace Halvane
