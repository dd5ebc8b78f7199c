// The touch marker, the pointer image, the jitter, the motion-blur switch and the
// ray helper's camera check.
#include <cmath>

#include "camera_fixture.h"
#include "engine/core/transform.h"
#include "engine/platform/settings_store.h"
#include "engine/render/effects.h"
#include "game/camera/cursor2.h"
#include "game/camera/cursor_move.h"
#include "game/camera/if_enabled_camera_shaking.h"
#include "game/camera/raycast_mouse.h"
#include "game/camera/shake.h"
#include "support/temp_dir.h"

namespace camera_test {
namespace {

using hv::Vec2;
using hv::Vec3;

TEST_F(CameraFixture, TheMarkerFollowsItsFingerAndFadesOverTwentyFramesAfterTheLift) {
  // The marker's position is measured from the middle of this area, so the area's pivot sits at
  // the screen centre, {960, 540}. A finger at {1260, 240} then has to put the marker at {300,
  // -300}.
  hv::ui::RectTransform* canvasRect = element("Area", nullptr, {0, 0}, {1920, 1080});
  canvasRect->pivot = {0.5f, 0.5f};
  canvasRect->anchoredPosition = {960, 540};
  hv::ui::RectTransform* markerRect = element("Marker", &canvasRect->sceneObject(), {0, 0}, {40, 40});
  markerRect->anchorMin = markerRect->anchorMax = markerRect->pivot = {0.5f, 0.5f};
  hv::SceneObject& marker = markerRect->sceneObject();
  auto* image = marker.addComponent<hv::ui::Image>();
  // Starting invisible means that any opacity seen later must have come from the touch.
  image->color.a = 0;
  // The test never hands the label to Cursor2; being a child of the marker is the only link set up
  // between them.
  auto* label = element("Label", &marker, {0, 0}, {200, 40})->sceneObject().addComponent<hv::ui::Text>();
  auto* cursor = marker.addComponent<Halvane::Cursor2>();
  cursor->CanvasRect = canvasRect;
  step();

  hold({finger({1200, 300}), finger({1260, 240})});
  EXPECT_FLOAT_EQ(cursor->aChannel, 1);
  EXPECT_NEAR(markerRect->anchoredPosition.x, 1260 - 960, 1e-3f);
  EXPECT_NEAR(markerRect->anchoredPosition.y, 240 - 540, 1e-3f);
  EXPECT_EQ(label->text, "CameraMove");

  step(2);  // the lift frame still shows the finger; then it is gone
  EXPECT_EQ(label->text, "");
  EXPECT_NEAR(image->color.a, 0.95f, 1e-4f);
  // The count starts at 2 because the second of the two steps above was already the first fading
  // frame, at 0.95. Frame 2 expects 0.90, and frame 20 reaches 0.
  for (int frame = 2; frame <= 20; ++frame) {
    step();
    SCOPED_TRACE(frame);
    EXPECT_NEAR(image->color.a, 1 - 0.05f * frame, 1e-4f);
    EXPECT_FLOAT_EQ(label->color.a, image->color.a) << "the label fades with the marker";
  }
  // More frames after the fade has ended must leave the alpha at zero and not carry it below.
  step(5);
  EXPECT_GE(image->color.a, 0.f);
  EXPECT_NEAR(image->color.a, 0.f, 1e-4f);
}

TEST_F(CameraFixture, MotionBlurFollowsTheMBlurSetting) {
  hvtest::TempDir dir;
  // A fresh store has no MBlur key, which lets the first check below cover the missing setting
  // before any case writes one.
  hv::SettingsStore::resetInstance(dir / "settings.json");
  auto* blur = camObj->addComponent<hv::TemporalAntialiasing>();
  auto* sw = camObj->addComponent<Halvane::IfEnabledCameraShaking>();
  step();
  EXPECT_EQ(Halvane::IfEnabledCameraShaking::ifEnabledStatic.get(), sw);
  EXPECT_FALSE(blur->enabled()) << "missing reads as off";
  struct Case {
    const char* name;
    int value;
    bool on;
  };
  // Only the exact value 1 turns the blur on, so 2 counts as off. The last case shows that
  // switching off can be undone.
  const Case cases[] = {
      {"1 is on", 1, true}, {"0 is off", 0, false}, {"2 is off", 2, false}, {"on again", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::SettingsStore::instance().setInt("MBlur", c.value);
    // The switch is asked to read the setting again after each write, through the same static
    // reference that was checked above.
    Halvane::IfEnabledCameraShaking::ifEnabledStatic->checkBlurOptions();
    EXPECT_EQ(blur->enabled(), c.on);
  }
  // The store leaves this directory while dir still exists; dir is destroyed only when the test
  // body ends.
  hv::SettingsStore::resetInstance({});
}

TEST_F(CameraFixture, ShakeJumpsRarelyAndOnlyOnThePositiveSide) {
  hv::SceneObject* o = world.createObject("Shaken");
  o->transform().setPosition({5, 6, 7});
  auto* shake = o->addComponent<Halvane::Shake>();
  hv::SceneObject* still = world.createObject("Still");
  still->transform().setPosition({1, 1, 1});
  // A timer of -1 is the case that must never shake: this object has to be at {1, 1, 1} after all
  // 2000 frames.
  still->addComponent<Halvane::Shake>()->timer = -1;

  int jumps = 0;
  Vec3 last = o->transform().position();
  for (int i = 0; i < 2000; ++i) {
    step();
    // Dividing by SubstractorValue turns the offset back into step counts, so each axis must read
    // as a whole number from 0 to 9 whatever the step size is. Measuring from StartPos also shows
    // that jumps do not add up over time.
    const Vec3 off = (o->transform().position() - shake->StartPos) / shake->SubstractorValue;
    for (float v : {off.x, off.y, off.z}) {
      EXPECT_GE(v, -1e-3f);
      EXPECT_LE(v, 9 + 1e-3f);
      EXPECT_NEAR(v, std::round(v), 1e-2f) << "offsets are whole steps of SubstractorValue";
    }
    // Only frames where the position changed are counted. One in twenty of 2000 frames is about
    // 100, and the bounds of 50 and 160 leave room for chance around that.
    if (o->transform().position() != last) ++jumps;
    last = o->transform().position();
  }
  expectNear(shake->StartPos, {5, 6, 7});
  // About one frame in twenty.
  EXPECT_GT(jumps, 50);
  EXPECT_LT(jumps, 160);
  expectNear(still->transform().position(), {1, 1, 1});
}

TEST_F(CameraFixture, ThePointerFollowsTheFirstTouchAndSwitchesPictures) {
  // Unlike in the marker test, this area keeps the bottom-left pivot that element() sets, so the
  // pointer's anchored position equals the screen position of the touch.
  hv::ui::RectTransform* area = element("Area", nullptr, {0, 0}, {1920, 1080});
  hv::ui::RectTransform* pointer = element("Pointer", &area->sceneObject(), {0, 0}, {32, 32});
  auto* image = pointer->sceneObject().addComponent<hv::ui::Image>();
  auto* cm = pointer->sceneObject().addComponent<Halvane::Cursor_move>();
  cm->m_ParentRect = area;
  cm->m_ImageRect = pointer;
  cm->m_Sprite = {hv::SpriteRef{"builtin:arrow"}, hv::SpriteRef{"builtin:hand"}};
  step();
  Halvane::Cursor_move::SetCursorMode(1);
  EXPECT_EQ(cm->CursorFunctionModes(), 1);
  EXPECT_EQ(image->sprite.path, "builtin:hand");
  // With two pictures the valid modes are 0 and 1. An index past the end is ignored, so both the
  // mode and the sprite stay as they were.
  Halvane::Cursor_move::SetCursorMode(5);  // no such picture
  EXPECT_EQ(cm->CursorFunctionModes(), 1);
  EXPECT_EQ(image->sprite.path, "builtin:hand");

  hold({finger({400, 300})});
  EXPECT_NEAR(pointer->anchoredPosition.x, 400, 1e-3f);
  EXPECT_NEAR(pointer->anchoredPosition.y, 300, 1e-3f);
  // An empty path still plays two frames without fingers, which lifts the held finger before the
  // test ends.
  play({});
}

TEST_F(CameraFixture, TheRayHelperSaysWhenThereIsNoMainCamera) {
  for (bool withCamera : {true, false}) {
    SCOPED_TRACE(withCamera ? "camera" : "no camera");
    // The tag is changed before the helper is created, so the helper starts out in a world that
    // already has, or lacks, a main camera.
    camObj->setTag(withCamera ? "MainCamera" : "Untagged");
    // Each pass captures its own log, so a message from one pass cannot satisfy or spoil the check
    // in the other.
    hv::LogCapture log;
    auto* helper = world.createObject("RayHelper")->addComponent<Halvane::Raycast_mouse>();
    step();
    EXPECT_EQ(log.contains("_mainCamera is NULL"), !withCamera);
    EXPECT_EQ(helper->_mainCamera.get(), withCamera ? camera : nullptr);
  }
}

}  // namespace
}  // namespace camera_test
