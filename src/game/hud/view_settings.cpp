/*
 * Shows and changes three view options held in the settings store: interface scale, frame-time
 * read-out and pan glide. The static readers ask the store on each call, so no copy is kept here
 * that could go stale. The step and toggle methods write the store and then call apply(), which
 * also runs every frame, hands the scale to the UI service and refreshes the labels.
 */
#include "game/hud/view_settings.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace Halvane {

HV_REGISTER_COMPONENT(ViewSettings);

void ViewSettings::reflect(hv::ClassBuilder<ViewSettings>& c) {
  c.field("scaleLabel", &ViewSettings::scaleLabel)
      .field("scaleNote", &ViewSettings::scaleNote)
      .field("frameTimeLabel", &ViewSettings::frameTimeLabel)
      .field("panGlideLabel", &ViewSettings::panGlideLabel)
      .method("ScaleUp", &ViewSettings::ScaleUp)
      .method("ScaleDown", &ViewSettings::ScaleDown)
      .method("ToggleFrameTime", &ViewSettings::ToggleFrameTime)
      .method("TogglePanGlide", &ViewSettings::TogglePanGlide);
}

int ViewSettings::Scale() {
  // Remembers the last value warned about, since apply() comes here every frame and would repeat
  // the line. A stored 300 returns 200, while the store keeps 300.
  static int warned = 0;
  const int stored = hv::SettingsStore::instance().getInt("UiScale", 100);
  const int scale = std::clamp(stored, kMinScale, kMaxScale);
  if (scale != stored && stored != warned) {
    warned = stored;
    hv::Log::warning("Settings: UiScale " + std::to_string(stored) + " is outside 75..200 %, using " +
                     std::to_string(scale));
  }
  return scale;
}

bool ViewSettings::FrameTime() { return hv::SettingsStore::instance().getInt("FrameTime", 0) != 0; }
bool ViewSettings::PanGlide() { return hv::SettingsStore::instance().getInt("PanGlide", 1) != 0; }

void ViewSettings::ScaleUp() {
  // Steps from the clamped value: a stored 190 goes to 200, not 215, and a stored 300 counts as
  // 200.
  hv::SettingsStore::instance().setInt("UiScale", std::min(kMaxScale, Scale() + kScaleStep));
  apply();
}

void ViewSettings::ScaleDown() {
  hv::SettingsStore::instance().setInt("UiScale", std::max(kMinScale, Scale() - kScaleStep));
  apply();
}

void ViewSettings::ToggleFrameTime() {
  hv::SettingsStore::instance().setInt("FrameTime", FrameTime() ? 0 : 1);
  apply();
}

void ViewSettings::TogglePanGlide() {
  hv::SettingsStore::instance().setInt("PanGlide", PanGlide() ? 0 : 1);
  apply();
}

void ViewSettings::update() { apply(); }

void ViewSettings::apply() {
  const int scale = Scale();
  auto& ui = sceneObject().world().service<hv::UiSystem>();
  ui.setInterfaceScale(static_cast<float>(scale) / 100.f);
  if (hv::ui::Text* t = scaleLabel.get()) t->text = std::to_string(scale) + " %";
  if (hv::ui::Text* t = scaleNote.get()) {
    // On a small screen the canvas holds the scale down to what fits.
    int used = scale;
    // With no canvas above, used stays equal to scale and the note is emptied. Asked for 150 with
    // 1.2 in effect, used is 120 and the note appears.
    if (const auto* canvas = sceneObject().getComponentInParent<hv::ui::Canvas>())
      used = static_cast<int>(std::lround(canvas->effectiveInterfaceScale() * 100));
    t->text = used < scale ? "This screen fits " + std::to_string(used) + " %" : "";
  }
  if (hv::ui::Text* t = frameTimeLabel.get()) t->text = FrameTime() ? "On" : "Off";
  if (hv::ui::Text* t = panGlideLabel.get()) t->text = PanGlide() ? "On" : "Off";
}

}  // namespace Halvane
