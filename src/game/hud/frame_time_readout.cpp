/*
 * Feeds each frame's length and dropped game time into a sliding one-second window and shows its
 * figures as text. update() records the frame, handles the key, switches the panel and writes the
 * label; lateUpdate() sizes the rectangle and font to match. The window is fed while the panel is
 * hidden too, so the figures are current when it opens.
 */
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

void FrameTimeWindow::add(int64_t endNs, int64_t frameNs, int64_t droppedNs) {
  // Clamped before being stored, so the amount taken off a total later is exactly the amount
  // added.
  frameNs = std::max<int64_t>(0, frameNs);
  droppedNs = std::max<int64_t>(0, droppedNs);
  frames_.push_back({endNs, frameNs, droppedNs});
  totalNs_ += frameNs;
  droppedNs_ += droppedNs;
  // A frame that ended exactly one second ago leaves. The frame just added always stays, even if
  // it lasted longer than the window.
  while (!frames_.empty() && frames_.front().endNs <= endNs - kWindowNs) {
    totalNs_ -= frames_.front().lengthNs;
    droppedNs_ -= frames_.front().droppedNs;
    frames_.pop_front();
  }
}

float FrameTimeWindow::fps() const {
  if (frames_.empty() || totalNs_ <= 0) return 0;
  // 50 frames totalling 800 ms give 62.5.
  return static_cast<float>(static_cast<double>(frames_.size()) * 1e9 / static_cast<double>(totalNs_));
}

float FrameTimeWindow::slowestMs() const {
  int64_t slowest = 0;
  for (const Frame& f : frames_) slowest = std::max(slowest, f.lengthNs);
  return static_cast<float>(static_cast<double>(slowest) * 1e-6);
}

std::string FrameTimeReadout::Describe(const FrameTimeWindow& w) {
  char line[96];
  int n = std::snprintf(line, sizeof line, "%ld fps\nslowest %.1f ms", std::lround(w.fps()), w.slowestMs());
  // From 0.5 ms up the rounded figure is at least 1, so "behind 0 ms" never shows. snprintf
  // returns the length it wanted, hence the check against the buffer before appending at line + n.
  if (w.droppedMs() >= 0.5f && n > 0 && static_cast<size_t>(n) < sizeof line)
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "\nbehind %ld ms",
                  std::lround(w.droppedMs()));
  return line;
}

void FrameTimeReadout::reflect(hv::ClassBuilder<FrameTimeReadout>& c) {
  c.field("panel", &FrameTimeReadout::panel).field("label", &FrameTimeReadout::label);
}

// What was let go before the screen opened is no part of its figures.
void FrameTimeReadout::start() { droppedSeen_ = sceneObject().world().time().droppedNs; }

void FrameTimeReadout::update() {
  const hv::TimeState& t = sceneObject().world().time();
  // The first frame has no length yet.
  if (t.unscaledDeltaNs > 0) window_.add(t.unscaledNs, t.unscaledDeltaNs, t.droppedNs - droppedSeen_);
  // The world's figure is a running total, so each frame is charged the difference. Updated even
  // when the frame was not recorded, or its drop would be charged to the next one.
  droppedSeen_ = t.droppedNs;

  hv::SettingsStore& settings = hv::SettingsStore::instance();
  const hv::UiSystem* ui = hv::UiSystem::current();
  // Ignored while a text field has the focus.
  if (hv::Input::getKeyDown("f3") && !(ui && ui->focusedField()))
    settings.setInt(kSettingKey, settings.getInt(kSettingKey, 0) != 0 ? 0 : 1);
  // Read after the key is handled, so a flip takes effect in the same frame.
  const bool shown = settings.getInt(kSettingKey, 0) != 0;
  if (hv::SceneObject* p = panel.get(); p && p->activeSelf() != shown) p->setActive(shown);
  if (hv::ui::Text* text = label.get(); text && shown) text->text = Describe(window_);
}

void FrameTimeReadout::lateUpdate() {
  hv::SceneObject* p = panel.get();
  if (!p || !p->activeSelf()) return;
  // The panel fills the read-out's own rectangle, which is sized here.
  auto* r = getComponent<hv::ui::RectTransform>();
  const hv::ui::Canvas* canvas = r ? r->canvas() : nullptr;
  if (!canvas) return;
  // Worked out anew on each call, so a change of display density or canvas scale is followed.
  const float u = TimeBar::CanvasUnitsPerDp(hv::ui::displayDpi(), canvas->scaleFactor());
  // Two lines of "slowest 999.9 ms" with room round them, or three while behind.
  const float lines = window_.droppedMs() >= 0.5f ? 3.f : 2.f;
  // In dp, the width is 10 x 16 + 12 = 172; the height is 53.6 for two lines and 74.4 for three.
  r->sizeDelta = {(10 * kFontDp + 2 * kPaddingDp) * u, (1.3f * lines * kFontDp + 2 * kPaddingDp) * u};
  if (hv::ui::Text* text = label.get()) text->fontSize = kFontDp * u;
}

}  // namespace Halvane
