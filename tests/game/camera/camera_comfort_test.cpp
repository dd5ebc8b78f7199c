// Camera comfort on top of the touch rules: the wheel zooms towards the pointer, a
// pan glides on after the finger lifts, the pan and zoom gains come from the
// settings, and the follow and the find glide keep the saved creature in the part
// of the view the panels leave open.
#include <cmath>

#include "camera_fixture.h"
#include "engine/core/transform.h"

namespace camera_test {
namespace {

using hv::Vec2;
using hv::Vec3;

hv::SettingsStore& settings() { return hv::SettingsStore::instance(); }

// A finger that lands on the sky and slides left for a while: a plain pan.
Path leftwardPan() {
  Path p;
  for (int i = 0; i <= 12; ++i) p.push_back(CameraFixture::finger({1200.f - 25.f * float(i), 900}));
  return p;
}

TEST_F(CameraFixture, TheWheelZoomsTowardsWhatIsUnderThePointer) {
  struct Case {
    const char* name;
    Vec2 pointer;
    float notches;
  };
  const Case cases[] = {
      {"in, on the floor to the left", {400, 300}, 2},
      {"out, on the floor to the right", {1600, 200}, -1},
      {"in, low in the middle", {960, 100}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camObj->transform().setPosition({0, 10, 0});
    camera->fieldOfView = 60;
    step();
    const Vec3 under = floorPointUnder(c.pointer);
    cam->WheelZoom(c.notches, c.pointer);
    EXPECT_NEAR(camera->fieldOfView, 60 - 0.23f * 20 * c.notches, 1e-3f);
    expectNear(floorPointUnder(c.pointer), under, 1e-2f);
    EXPECT_NEAR(camObj->transform().position().z, 0, 1e-4f) << "the camera slides, it does not dolly";
  }

  // At the middle of the screen nothing slides; at a bound the camera stops.
  camObj->transform().setPosition({0, 10, 0});
  camera->fieldOfView = 60;
  step();
  cam->WheelZoom(2, {960, 540});
  expectNear(camObj->transform().position(), {0, 10, 0});
  cam->minXdist = -1;
  cam->WheelZoom(3, {100, 300});
  EXPECT_FLOAT_EQ(camObj->transform().position().x, -1);
}

TEST_F(CameraFixture, APanGlidesOnAfterTheFingerLiftsWhenTheSettingAllows) {
  for (int glide : {1, 0}) {
    SCOPED_TRACE(glide ? "glide on" : "glide off");
    settings().setInt("PanGlide", glide);
    camObj->transform().setPosition({0, 10, 0});
    step();
    hold(leftwardPan());
    step(2);  // the finger lifts, then the sequence ends
    const Vec3 lifted = camObj->transform().position();
    ASSERT_LT(lifted.x, -0.5f);
    step(30);
    const Vec3 later = camObj->transform().position();
    if (glide) {
      EXPECT_LT(later.x, lifted.x - 0.2f) << "it goes on the way it was panned";
      EXPECT_GT(glm::dot(glm::normalize(later - lifted), glm::normalize(lifted - Vec3(0, 10, 0))), 0.95f);
      step(200);
      const Vec3 rest = camObj->transform().position();
      step(10);
      expectNear(camObj->transform().position(), rest, 1e-4f);
      EXPECT_FALSE(cam->isGliding()) << "and comes to rest";
    } else {
      expectNear(later, lifted);
    }
  }
}

TEST_F(CameraFixture, AGlideStopsAtABoundAndUnderAFinger) {
  settings().setInt("PanGlide", 1);
  hold(leftwardPan());
  step(2);
  ASSERT_TRUE(cam->isGliding());
  cam->minXdist = camObj->transform().position().x - 0.1f;
  step(20);
  EXPECT_FLOAT_EQ(camObj->transform().position().x, cam->minXdist);

  cam->minXdist = -100;
  camObj->transform().setPosition({0, 10, 0});
  hold(leftwardPan());
  step(2);
  ASSERT_TRUE(cam->isGliding());
  const Vec2 still{960, 900};  // on the sky, held still: no pan of its own
  hold({finger(still)});
  const Vec3 caught = camObj->transform().position();
  hold({finger(still), finger(still), finger(still)});
  expectNear(camObj->transform().position(), caught);
  EXPECT_FALSE(cam->isGliding());
}

TEST_F(CameraFixture, PanAndZoomGainsComeFromTheSettingsAsTheyChange) {
  auto panDistance = [&] {
    camObj->transform().setPosition({0, 10, 0});
    step();
    play(leftwardPan());
    return -camObj->transform().position().x;
  };
  const float usual = panDistance();
  ASSERT_GT(usual, 0.5f);
  settings().setFloat("PanGain", 250);
  EXPECT_NEAR(panDistance(), 2 * usual, 1e-3f) << "twice the gain, twice as far";
  settings().deleteKey("PanGain");
  EXPECT_NEAR(panDistance(), usual, 1e-3f);

  auto pinch = [&] {
    camera->fieldOfView = 70;
    play({{{0, {860, 500}}, {1, {1060, 500}}}, {{0, {760, 500}}, {1, {1160, 500}}}});
    return camera->fieldOfView;
  };
  EXPECT_NEAR(pinch(), 47, 1e-3f);
  settings().setFloat("ZoomGain", 0.1f);
  EXPECT_NEAR(pinch(), 60, 1e-3f);
  camera->fieldOfView = 70;
  cam->WheelZoom(1, {960, 540});
  EXPECT_NEAR(camera->fieldOfView, 68, 1e-3f) << "the wheel uses the same gain";

  // A gain out of range is clamped, with one line however many frames read it.
  hv::LogCapture log;
  settings().setFloat("PanGain", 5000);
  EXPECT_FLOAT_EQ(cam->PanGain(), 1000);
  step(5);
  int lines = 0;
  for (const std::string& w : log.warnings()) lines += w.find("\"PanGain\"") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(CameraFixture, FollowingKeepsTheCreatureClearOfAPanelOverTheLeftThird) {
  // A panel catching touches over the left third of the screen.
  hv::SceneObject& panel = element("Panel", nullptr, {0, 0}, {640, 1080})->sceneObject();
  panel.addComponent<hv::ui::Image>();
  hv::SceneObject* walker = creature("Walker", {-6, 4, 40});
  cam->SavedGameObject = walker;
  cam->isManualMovement = true;
  step(300);
  const Vec2 seen = screenOf(walker->transform().position() + Vec3(0, 5, 0));
  EXPECT_NEAR(seen.x, 640 + 1280 / 2, 2) << "in the middle of the open two thirds";
  EXPECT_NEAR(seen.y, 540, 2);

  // It keeps following as the creature walks.
  walker->transform().setPosition({10, 4, 40});
  step(300);
  EXPECT_NEAR(screenOf(walker->transform().position() + Vec3(0, 5, 0)).x, 1280, 2);
}

TEST_F(CameraFixture, FollowingNeverLooksAtTheFloorEdgeOn) {
  // A panel over the lower 60 % leaves the top open: aiming at its middle would
  // put the camera under the floor the creature stands on. It stops 4 units up,
  // and the creature is still seen above the screen's middle, towards the open part.
  element("Panel", nullptr, {0, 0}, {1920, 648})->sceneObject().addComponent<hv::ui::Image>();
  hv::SceneObject* walker = creature("Walker", {0, 4, 40});
  cam->SavedGameObject = walker;
  cam->isManualMovement = true;
  step(300);
  EXPECT_NEAR(camObj->transform().position().y, 4 + Halvane::CamMove_v2::kMinFollowEye, 1e-2f);
  EXPECT_GT(screenOf(walker->transform().position() + Vec3(0, 5, 0)).y, 540);
}

TEST_F(CameraFixture, FindGlidesToTheSavedCreatureWithinThePanBounds) {
  hv::SceneObject& panel = element("Panel", nullptr, {0, 0}, {640, 1080})->sceneObject();
  panel.addComponent<hv::ui::Image>();
  hv::SceneObject* far = creature("Far", {70, 4, 40});
  const auto inOpenPart = [&](const Vec3& p) {
    const Vec3 s = camera->worldToScreenPoint(p);
    return s.z > 0 && s.x >= 640 && s.x <= 1920 && s.y >= 0 && s.y <= 1080;
  };
  ASSERT_FALSE(inOpenPart(far->transform().position()));

  // Nothing saved: nothing happens.
  hv::Input::script({{{}, {"f"}, {}, {}}, {}});
  step(30);
  expectNear(camObj->transform().position(), {0, 10, 0});

  cam->SavedGameObject = far;
  hv::Input::script({{{}, {"f"}, {}, {}}, {}});
  step(2);
  EXPECT_TRUE(cam->isFinding());
  const float partWay = camObj->transform().position().x;
  EXPECT_GT(partWay, 0.f);
  step(30);
  EXPECT_FALSE(cam->isFinding()) << "a short glide";
  EXPECT_GT(camObj->transform().position().x, partWay);
  const Vec2 seen = screenOf(far->transform().position() + Vec3(0, 5, 0));
  EXPECT_NEAR(seen.x, 1280, 2);
  EXPECT_NEAR(seen.y, 540, 2);
  EXPECT_TRUE(inOpenPart(far->transform().position()));
  const Vec3 found = camObj->transform().position();
  step(20);
  expectNear(camObj->transform().position(), found);  // then the usual rules: no following

  // Beyond the pan bounds the camera stops at the bound.
  cam->maxXdist = 30;
  camObj->transform().setPosition({0, 10, 0});
  cam->FindSaved();
  step(30);
  EXPECT_FLOAT_EQ(camObj->transform().position().x, 30);

  // A pan takes the camera back from a find glide.
  cam->maxXdist = 100;
  camObj->transform().setPosition({0, 10, 0});
  cam->FindSaved();
  step();
  hold(leftwardPan());
  EXPECT_FALSE(cam->isFinding());
  EXPECT_LT(camObj->transform().position().x, 20.f);
}

}  // namespace
}  // namespace camera_test
