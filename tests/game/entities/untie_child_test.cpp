// The part a dead body leaves behind: untied after its timer, at unit scale.
#include "game/entities/untie_child.h"

#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "support/stepped_world.h"

using namespace Halvane;

namespace {
struct Helpers : hv::test::SteppedWorld {};
}  // namespace

// The template gives the body a scale of 2 and its part an offset of 1, so the part of the body at
// x = 10 lies at 10 + 2 * 1 = 12.
TEST_F(Helpers, UntieChildLeavesThePartBehindAtUnitScale) {
  world.templates().registerSource("T/Body", R"({"format": 1, "object": {"name": "Body", "scale": [2, 2, 2],
    "components": [{"type": "UntieChild", "TimerToUntie": 0.1, "UntieChildObject": "Blood"}],
    "children": [{"name": "Blood", "position": [1, 0, 0], "scale": [3, 0.1, 3]}]}})");
  hv::SceneObject* a = world.instantiate(*world.templates().load("T/Body"), {10, 0, 0}, hv::math::identity());
  hv::SceneObject* b = world.instantiate(*world.templates().load("T/Body"), {20, 0, 0}, hv::math::identity());
  ASSERT_EQ(a->transform().childCount(), 1u);
  hv::SceneObject* bloodA = &a->transform().child(0).sceneObject();
  hv::destroy(&b->transform().child(0).sceneObject());  // a body whose blood was removed
  // Three steps end before the timer's 0.1 s and six end after it.
  step(3);
  EXPECT_EQ(bloodA->transform().parent(), &a->transform()) << "not before 0.1 s";
  step(3);
  EXPECT_EQ(bloodA->transform().parent(), nullptr);
  // The scale is set to one, not carried over: keeping the world size would have given 2 * 3 = 6
  // across.
  EXPECT_EQ(bloodA->transform().localScale(), hv::Vec3(1, 1, 1));
  EXPECT_TRUE(hv::math::approx(bloodA->transform().position(), {12, 0, 0})) << "stays where it lay";
  hv::destroy(a);
  step();
  EXPECT_TRUE(bloodA->alive()) << "untied: no longer dies with the body";
  // The second body had no part left to find when its timer ran out, and the steps went on
  // regardless.
  EXPECT_EQ(b->transform().childCount(), 0u);
}
