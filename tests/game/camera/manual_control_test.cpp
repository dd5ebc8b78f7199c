// Steering the saved creature with the stick, the stick's visibility and the lists
// of things near the camera.
#include <cmath>

#include "camera_fixture.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_agent.h"
#include "game/camera/enable_joystick_by_saved_obj.h"
#include "game/camera/movement_joystick.h"
#include "game/camera/search_alives_camera.h"
#include "game/entities/danger_checker.h"

namespace camera_test {
namespace {

using hv::Vec2;
using hv::Vec3;

// Adds an on-screen stick to the camera fixture. Tests press it by calling its pointer handlers
// directly, without scripted touches, so the camera is given no finger that it could take for a
// pan.
struct ManualControlTest : CameraFixture {
  hv::SceneObject* stickObj = nullptr;
  hv::ui::Joystick* stick = nullptr;
  hv::ui::RectTransform* base = nullptr;

  ManualControlTest() {
    base = element("Stick", nullptr, {100, 100}, {200, 200});
    // The centred pivot makes local {0, 0} the middle of the stick, which deflect() relies on.
    // With the anchored position {100, 100} that middle lies at screen {100, 100}.
    base->pivot = {0.5f, 0.5f};
    stickObj = &base->sceneObject();
    auto* knob = element("Knob", stickObj, {0, 0}, {60, 60});
    knob->anchorMin = knob->anchorMax = knob->pivot = {0.5f, 0.5f};
    stick = stickObj->addComponent<hv::ui::Joystick>();
    stickObj->addComponent<Halvane::Movement_joystick>();
  }
  // Holds the stick at a deflection in [-1, 1] on each axis.
  void deflect(Vec2 d) {
    const Vec2 centre = base->localToScreen().apply({0, 0});
    // Half of the 200 pixel base is 100 pixels, so a deflection of 1 presses at the rim: {1, 0}
    // lands on screen {200, 100}. The pointer id 7 must match the one in release().
    stick->onPointerDown({7, centre + d * 100.f, {0, 0}});
  }
  void release() { stick->onPointerUp({7, {0, 0}, {0, 0}}); }
};

TEST_F(ManualControlTest, TheStickShowsOnlyForASavedCreatureThatWalks) {
  hv::SceneObject* walker = creature("Walker", {0, 0, 30});
  walker->addComponent<hv::NavAgent>();
  hv::SceneObject* prop = creature("Statue", {10, 0, 30});  // alive, but no agent
  // The switch lives on an object of its own, so it stays active while the stick it controls is
  // hidden and can show it again.
  world.createObject("StickSwitch")->addComponent<Halvane::EnableJoystickBySavedObj>()->joystick = stickObj;
  struct Case {
    const char* name;
    hv::SceneObject* saved;
    bool shown;
  };
  // The order matters: the walker comes after two hidden cases and before another, so the stick
  // has to appear and then disappear again.
  const Case cases[] = {{"nothing saved", nullptr, false},
                        {"a prop", prop, false},
                        {"a walker", walker, true},
                        {"nothing saved again", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->SavedGameObject = c.saved;
    step();
    EXPECT_EQ(stickObj->activeSelf(), c.shown);
  }
}

TEST_F(ManualControlTest, ADeflectedStickWalksTheCreatureNineUnitsAhead) {
  hv::SceneObject* walker = creature("Walker", {12, 3, 40});
  auto& form = walker->getComponent<CamTestCreature>()->form;
  cam->SavedGameObject = walker;
  struct Case {
    const char* name;
    Vec2 stick;
    Vec3 ahead;  // unit direction on the ground
  };
  // Each component of a unit diagonal, about 0.707. The stick at {-0.4, -0.4} is only partly
  // deflected, yet the target is still 9 units away: for a creature at {12, 3, 40} it is about
  // {5.64, 4, 33.64}.
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {"right", {1, 0}, {1, 0, 0}},
      {"up is away from the camera", {0, 1}, {0, 0, 1}},
      {"half way down-left", {-0.4f, -0.4f}, {-h, 0, -h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deflect(c.stick);
    for (int frame = 0; frame < 3; ++frame) {
      form.walking = 0;  // whatever its own logic did, the stick wins every frame
      step();
      EXPECT_EQ(form.walking, 100);
    }
    // The target is relative to where the creature is now and one unit above its position. For the
    // first case, from {12, 3, 40}, that gives {21, 4, 40}.
    const Vec3 P = walker->transform().position();
    expectNear(form.PointOfInterests, {P.x + 9 * c.ahead.x, P.y + 1, P.z + 9 * c.ahead.z});
    release();
  }

  // At rest the creature is left to its own choices.
  form.walking = 3;
  form.PointOfInterests = {1, 2, 3};
  // Neither of these frames may write to the form, so the values set by hand have to survive both.
  step(2);
  EXPECT_EQ(form.walking, 3);
  expectNear(form.PointOfInterests, {1, 2, 3});

  // Without a saved creature nothing is steered.
  cam->ClearReservedObj();
  // The stick is pushed fully, so a walking value still at 3 and not 100 shows that the cleared
  // creature is no longer reached.
  deflect({1, 0});
  step();
  EXPECT_EQ(form.walking, 3);
}

TEST_F(CameraFixture, TheNearbyListsHoldDangersWithinReachAndTheirIndexWraps) {
  // From the camera at {0, 10, 0} these are about 33, 73 and 200 units away, so the first two
  // belong in the list.
  for (const Vec3& p : {Vec3(10, 0, 30), Vec3(-40, 0, 60), Vec3(0, 0, 200)}) {
    hv::SceneObject* o = world.createObject("Danger");
    o->transform().setPosition(p);
    o->addComponent<hv::SphereCollider>();
    o->addComponent<Halvane::DangerChecker>();
  }
  world.createObject("Seeker")->addComponent<Halvane::SearchAlivesCamera>();
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    step();
    // The index is sampled after each frame. With two dangers it moves on by one per frame and
    // wraps at the list's size, giving 1, 0, 1, 0.
    seen.push_back(Halvane::SearchAlivesCamera::nextIterationDangers);
  }
  EXPECT_EQ(Halvane::SearchAlivesCamera::DangerMonsters.size(), 2u)
      << "the one 200 units away is out of reach";
  EXPECT_TRUE(Halvane::SearchAlivesCamera::Dclasses.empty());
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0}));
  // With an empty list there is nothing to step through, and the index stays at 0.
  EXPECT_EQ(Halvane::SearchAlivesCamera::nextIterationDclass, 0);
}

}  // namespace
}  // namespace camera_test
