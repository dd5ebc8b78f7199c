// World and local poses, parenting, Euler angles and directions.
#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace {

using hv::Quat;
using hv::Vec3;
namespace math = hv::math;

TEST(MathAngles, EulerRoundTripsAndFollowsTheLeftHandedConvention) {
  // Yaw 90 turns forward (+z) to +x; pitch 90 looks down; roll 90 turns right to up.
  EXPECT_TRUE(math::approx(math::euler(0, 90, 0) * Vec3(0, 0, 1), Vec3(1, 0, 0)));
  EXPECT_TRUE(math::approx(math::euler(90, 0, 0) * Vec3(0, 0, 1), Vec3(0, -1, 0)));
  EXPECT_TRUE(math::approx(math::euler(0, 0, 90) * Vec3(1, 0, 0), Vec3(0, 1, 0)));
  const Vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {350, 5, 180}, {45, 135, 300}, {89, 10, 0}};
  for (const Vec3& e : cases) {
    Vec3 back = math::eulerAngles(math::euler(e));
    EXPECT_TRUE(math::approx(math::euler(back), math::euler(e))) << e.x << " " << e.y << " " << e.z;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.f);
      EXPECT_LT(back[i], 360.f);
    }
  }
  EXPECT_TRUE(math::approx(math::eulerAngles(math::euler(10, 20, 30)), Vec3(10, 20, 30), 1e-3f));
  EXPECT_NEAR(math::angle(Vec3(1, 0, 0), Vec3(0, 0, 5)), 90.f, 1e-4f);
}

// A level direction with the world's up is a turn about y alone, worked out
// on its own: it must be the rotation the general case gives, all round the
// compass and at the poles of the turn (straight ahead, straight back).
TEST(MathAngles, LevelLookRotationIsTheGeneralOne) {
  const Vec3 dirs[] = {{0, 0, 1},      {0, 0, -1},     {1, 0, 0},      {-1, 0, 0},
                       {3, 0, 4},      {-3, 0, -4},    {1e-6f, 0, -1}, {-1e-6f, 0, -1},
                       {-0.0f, 0, -2}, {5, 0, -1e-7f}, {0.2f, 0, 7}};
  for (const Vec3& d : dirs) {
    SCOPED_TRACE(testing::Message() << d.x << " " << d.z);
    const Quat q = math::lookRotation(d);
    EXPECT_NEAR(glm::length(glm::vec4(q.x, q.y, q.z, q.w)), 1.0f, 1e-6f);
    EXPECT_TRUE(math::approx(q * Vec3(0, 0, 1), glm::normalize(d), 1e-5f));
    EXPECT_TRUE(math::approx(q * Vec3(0, 1, 0), Vec3(0, 1, 0), 1e-5f));
    // Tilted by a hair, it takes the general way.
    EXPECT_TRUE(math::approx(q, math::lookRotation(d + Vec3(0, 1e-4f, 0)), 1e-6f));
  }
}

TEST(TransformPose, ChildFollowsParentAndSetParentKeepsWhatItIsAskedTo) {
  hv::World world;
  auto* parent = world.createObject("P");
  auto* child = world.createObject("C");
  parent->transform().setPosition({10, 0, 0});
  parent->transform().setEulerAngles({0, 90, 0});
  parent->transform().setLocalScale({2, 2, 2});

  child->transform().setPosition({10, 0, 5});
  child->transform().setParent(&parent->transform(), true);
  EXPECT_TRUE(math::approx(child->transform().position(), Vec3(10, 0, 5)));
  EXPECT_TRUE(math::approx(child->transform().localPosition(), Vec3(-2.5f, 0, 0)));
  EXPECT_TRUE(math::approx(child->transform().lossyScale(), Vec3(1, 1, 1)));
  EXPECT_TRUE(math::approx(child->transform().forward(), Vec3(0, 0, 1)))
      << "world rotation kept: the child still faces +z";

  parent->transform().translate({0, 3, 0}, hv::Space::World);
  EXPECT_TRUE(math::approx(child->transform().position(), Vec3(10, 3, 5)));

  auto* other = world.createObject("O");
  child->transform().setParent(&other->transform(), false);
  EXPECT_TRUE(math::approx(child->transform().localPosition(), Vec3(-2.5f, 0, 0))) << "local values kept";
  EXPECT_EQ(parent->transform().childCount(), 0u);
  EXPECT_EQ(&other->transform().child(0), &child->transform());
  other->transform().setParent(&child->transform());
  EXPECT_EQ(other->transform().parent(), nullptr) << "a parent cannot become its own child's child";
}

TEST(TransformPose, LookAtRotateAndFind) {
  hv::World world;
  auto* a = world.createObject("A");
  a->transform().setPosition({0, 0, 0});
  a->transform().lookAt(Vec3(0, 0, -10));
  EXPECT_TRUE(math::approx(a->transform().forward(), Vec3(0, 0, -1)));
  EXPECT_TRUE(math::approx(a->transform().up(), Vec3(0, 1, 0)));
  a->transform().lookAt(Vec3(0, 10, 0));  // straight up: forward still right, no NaN
  EXPECT_TRUE(math::approx(a->transform().forward(), Vec3(0, 1, 0)));

  a->transform().setRotation(math::identity());
  a->transform().rotate(Vec3(0, 90, 0), hv::Space::Self);
  a->transform().rotate(Vec3(90, 0, 0), hv::Space::Self);  // pitch about its own (turned) x
  EXPECT_TRUE(math::approx(a->transform().forward(), Vec3(0, -1, 0)));
  a->transform().setRotation(math::euler(0, 90, 0));
  a->transform().rotate(Vec3(90, 0, 0), hv::Space::World);  // about the world's x
  EXPECT_TRUE(math::approx(a->transform().forward(), Vec3(1, 0, 0)));

  auto* b = world.createObject("Body");
  auto* h = world.createObject("Head");
  b->transform().setParent(&a->transform());
  h->transform().setParent(&b->transform());
  EXPECT_EQ(a->transform().find("Body/Head"), &h->transform());
  EXPECT_EQ(a->transform().find("Body/Nope"), nullptr);
  EXPECT_EQ(a->transform().find(""), &a->transform());
}

}  // namespace
