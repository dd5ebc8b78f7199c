// Small object helpers: timed destruction with a replacement, easing to a point.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "game/props/destroy_timer.h"
#include "game/props/move_to_point.h"
#include "game/props/vector3_extension.h"
#include "support/stepped_world.h"

using namespace Halvane;

namespace {
struct Helpers : hv::test::SteppedWorld {};
}  // namespace

// Each case counts the steps its object survives: with 0.1 it is still there after one step and
// gone after the second, with 0 it is gone after the first.
TEST_F(Helpers, DestroyTimerReplacesItsObjectUnrotated) {
  world.templates().registerSource("T/Smoke", R"({"format": 1, "object": {"name": "Smoke"}})");
  struct Case {
    float timer;
    int stepsAlive;
    bool replacement;
  } cases[] = {{0.1f, 1, true}, {0.16f, 3, false}, {0.f, 0, true}};
  for (const Case& c : cases) {
    hv::SceneObject* o = world.createObject("Shell");
    o->transform().setPosition({1, 2, 3});
    // The turn must differ from identity, or the rotation check below could not tell an unrotated
    // replacement from one that copied it.
    o->transform().setEulerAngles({0, 45, 0});
    auto* t = o->addComponent<DestroyTimer>();
    t->TimerToDie = c.timer;
    if (c.replacement) t->SpawnAfterDie = hv::TemplateRef("T/Smoke");
    hv::Ref<hv::SceneObject> ref = o;
    int alive = 0;
    // The reference turns false once the object is destroyed; the cap of 10 ends the loop if that
    // never happens.
    while (ref && alive < 10) {
      step();
      if (ref) ++alive;
    }
    EXPECT_EQ(alive, c.stepsAlive) << c.timer;
    hv::SceneObject* smoke = world.findByName("Smoke");
    ASSERT_EQ(smoke != nullptr, c.replacement);
    if (smoke) {
      EXPECT_TRUE(hv::math::approx(smoke->transform().position(), {1, 2, 3}));
      EXPECT_TRUE(hv::math::approx(smoke->transform().rotation(), hv::math::identity()));
      // A leftover Smoke would be found by the next case, which expects none.
      hv::destroy(smoke);
      step();
    }
  }
}

// Each frame covers half of what is left: x goes 0, 5, 7.5 and z goes 0, -10, -15.
TEST_F(Helpers, MoveToPointEasesByItsFractionAfterEveryFrame) {
  hv::SceneObject* o = world.createObject("Tracer");
  auto* m = o->addComponent<MoveToPoint>();
  m->ToTransform = {10, 0, -20};
  m->Speed = 0.5f;
  step();
  EXPECT_TRUE(hv::math::approx(o->transform().position(), {5, 0, -10}));
  step();
  EXPECT_TRUE(hv::math::approx(o->transform().position(), {7.5f, 0, -15}));
  EXPECT_EQ(Vector3Extension::WithZ({1, 2, 3}, 9), hv::Vec3(1, 2, 9));
}
