// The view settings: the interface scale stepped within its range and applied the
// frame it changes, a stored value out of range clamped with one warning, and the
// two switches flipping their keys from their defaults.
#include "game/hud/view_settings.h"

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "support/temp_dir.h"

namespace {

using Halvane::ViewSettings;

struct ViewSettingsFixture : ::testing::Test {
  hvtest::TempDir home;
  hv::World world;
  ViewSettings* settings = nullptr;
  hv::ui::Text* value = nullptr;
  hv::ui::Text* note = nullptr;
  void SetUp() override {
    hv::SettingsStore::resetInstance(home / "settings.json");
    world.useVirtualClock(60);
    world.service<hv::UiSystem>().setScreenSize({1280, 720});
    hv::SceneObject* canvas = world.createObject("HUD");
    auto* c = canvas->addComponent<hv::ui::Canvas>();
    c->scaleMode = hv::ui::CanvasScaleMode::ConstantPhysicalSize;
    c->minimumSize = {700, 420};  // as the gameplay interface has it
    settings = canvas->addComponent<ViewSettings>();
    value = world.createObject("Value")->addComponent<hv::ui::Text>();
    note = world.createObject("Note")->addComponent<hv::ui::Text>();
    settings->scaleLabel = hv::Ref<hv::ui::Text>(value);
    settings->scaleNote = hv::Ref<hv::ui::Text>(note);
  }
  void TearDown() override { hv::SettingsStore::resetInstance({}); }
  float applied() { return world.service<hv::UiSystem>().interfaceScale(); }
};

TEST_F(ViewSettingsFixture, ScaleStepsWithinItsRangeAndAppliesAtOnce) {
  world.frame();
  EXPECT_FLOAT_EQ(applied(), 1) << "an absent key is 100 %";
  EXPECT_EQ(value->text, "100 %");
  settings->ScaleDown();
  EXPECT_FLOAT_EQ(applied(), 0.75f);
  settings->ScaleDown();
  EXPECT_EQ(hv::SettingsStore::instance().getInt("UiScale"), 75) << "75 % is the floor";
  for (int i = 0; i < 6; ++i) settings->ScaleUp();
  EXPECT_EQ(hv::SettingsStore::instance().getInt("UiScale"), 200) << "200 % is the ceiling";
  EXPECT_EQ(value->text, "200 %");
  // 1280x720 at a dp a pixel holds the 420-unit short side only up to 171 %.
  EXPECT_EQ(note->text, "This screen fits 171 %");
  settings->ScaleDown();
  settings->ScaleDown();
  settings->ScaleDown();
  EXPECT_EQ(note->text, "") << "125 % fits";
}

TEST_F(ViewSettingsFixture, AStoredScaleOutOfRangeIsClampedWithOneWarning) {
  hv::LogCapture log;
  hv::SettingsStore::instance().setInt("UiScale", 500);
  world.frame();
  world.frame();
  EXPECT_FLOAT_EQ(applied(), 2);
  ASSERT_EQ(log.warnings().size(), 1u);
  EXPECT_NE(log.warnings().front().find("UiScale 500"), std::string::npos);
}

TEST_F(ViewSettingsFixture, SwitchesFlipTheirKeysFromTheirDefaults) {
  EXPECT_FALSE(ViewSettings::FrameTime());
  EXPECT_TRUE(ViewSettings::PanGlide());
  settings->ToggleFrameTime();
  settings->TogglePanGlide();
  EXPECT_EQ(hv::SettingsStore::instance().getInt("FrameTime", -1), 1);
  EXPECT_EQ(hv::SettingsStore::instance().getInt("PanGlide", -1), 0);
  settings->TogglePanGlide();
  EXPECT_EQ(hv::SettingsStore::instance().getInt("PanGlide", -1), 1);
}

}  // namespace
