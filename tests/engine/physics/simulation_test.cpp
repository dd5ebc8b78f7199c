// Stepping: contact callbacks, triggers, dragging, explosions, repeatability.
#include <cmath>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/random.h"
#include "physics_fixture.h"

namespace {

using hv::Physics;
using hv::Rigidbody;
using hv::Vec3;
using physics_test::PhysicsFixture;

// Counts the contact callbacks its object receives.
class ContactProbe : public hv::Component {
 public:
  int collisions = 0;
  int triggers = 0;
  float firstSpeed = -1;
  std::string lastOther, lastOtherBody;
  void onCollisionEnter(const hv::Collision& c) override {
    if (++collisions == 1) firstSpeed = c.relativeSpeed;
    lastOther = c.other ? c.other->name() : "";
    lastOtherBody = c.otherBody ? c.otherBody->name() : "";
  }
  void onTriggerEnter(const hv::TriggerContact& t) override {
    ++triggers;
    lastOther = t.other ? t.other->name() : "";
    lastOtherBody = t.otherBody ? t.otherBody->name() : "";
  }
};

using Contacts = PhysicsFixture;

TEST_F(Contacts, StaticTriggerSeesAKinematicWalkerOncePerEntry) {
  hv::SceneObject* zone = box("zone", {0, 0, 0}, {10, 10, 10});
  zone->getComponent<hv::BoxCollider>()->isTrigger = true;
  auto* zoneProbe = zone->addComponent<ContactProbe>();

  // The walker's capsule sits on a child; the probe on the body's object hears it too.
  hv::SceneObject* walker = object("walker", {-20, 0, 0});
  walker->addComponent<Rigidbody>()->isKinematic = true;
  auto* walkerProbe = walker->addComponent<ContactProbe>();
  hv::SceneObject* hull = object("hull", {-20, 0, 0});
  hull->transform().setParent(&walker->transform());
  hull->addComponent<hv::CapsuleCollider>()->height = 4;

  auto walkTo = [&](float x, int steps) {
    float from = walker->transform().position().x;
    for (int i = 1; i <= steps; ++i) {
      walker->transform().setPosition({from + (x - from) * i / steps, 0, 0});
      step();
    }
  };
  walkTo(0, 20);  // in, and stays inside for several steps
  step(10);
  EXPECT_EQ(zoneProbe->triggers, 1);
  EXPECT_EQ(walkerProbe->triggers, 1);
  EXPECT_EQ(zoneProbe->lastOther, "hull");
  EXPECT_EQ(zoneProbe->lastOtherBody, "walker");
  EXPECT_EQ(walkerProbe->lastOther, "zone");
  EXPECT_EQ(zoneProbe->collisions, 0);

  walkTo(20, 20);  // out
  walkTo(0, 20);   // and in again
  EXPECT_EQ(zoneProbe->triggers, 2);
}

TEST_F(Contacts, AFallingBodyReportsItsImpactSpeedOnce) {
  floor();
  auto* floorProbe = world.findByName("floor")->addComponent<ContactProbe>();
  const float height = 10;
  Rigidbody* ball = this->ball("ball", {0, height + 1, 0});
  auto* probe = ball->sceneObject().addComponent<ContactProbe>();

  step(100);  // falls, lands, comes to rest
  ASSERT_EQ(probe->collisions, 1);
  EXPECT_EQ(floorProbe->collisions, 1);
  EXPECT_EQ(probe->lastOther, "floor");
  EXPECT_EQ(floorProbe->lastOtherBody, "ball");
  float expected = std::sqrt(2 * -Physics::kDefaultGravity * height);
  EXPECT_NEAR(probe->firstSpeed, expected, expected * 0.1f);
  EXPECT_NEAR(floorProbe->firstSpeed, probe->firstSpeed, 1e-4f);
  EXPECT_NEAR(ball->position().y, 1, 0.1f);
  EXPECT_NEAR(ball->transform().position().y, 1, 0.1f);
}

TEST_F(Contacts, AKinematicBodyPushesADynamicOne) {
  floor();
  Rigidbody* crate = ball("crate", {0, 1, 0});
  Rigidbody* pusher = ball("pusher", {-5, 1, 0}, 1, true);
  for (int i = 0; i < 50; ++i) {
    pusher->transform().setPosition({-5 + 0.2f * i, 1, 0});
    step();
  }
  EXPECT_GT(crate->position().x, 4.0f);
  EXPECT_NEAR(pusher->velocity().x, 10.0f, 0.5f);  // 0.2 units per 0.02 s step
}

using Bodies = PhysicsFixture;

TEST_F(Bodies, ADraggedBodyFollowsAndFallsWhenReleased) {
  floor();
  hv::SceneObject* crate = box("crate", {0, 1, 0}, {2, 2, 2});
  Rigidbody* rb = crate->addComponent<Rigidbody>();
  step(10);
  ASSERT_NEAR(rb->position().y, 1, 0.1f);

  // What the camera does while a finger drags: velocity towards the target every step.
  const Vec3 target{10, 15, 5};
  for (int i = 0; i < 60; ++i) {
    rb->setVelocity((target - rb->position()) * 5.0f);
    step();
  }
  EXPECT_LT(glm::length(rb->position() - target), 1.0f);
  EXPECT_LT(glm::length(crate->transform().position() - target), 1.0f);

  step(100);  // released
  EXPECT_NEAR(rb->position().y, 1, 0.15f);
  EXPECT_NEAR(rb->position().x, 10, 2.0f);
}

// A walker's velocity comes from how its transform moved over the last step,
// whether or not anything is near enough for the simulation to need it.
TEST_F(Bodies, AKinematicBodyReportsTheVelocityOfItsMoves) {
  struct Case {
    const char* name;
    bool crateNearby;
  };
  for (const Case& c : {Case{"alone", false}, Case{"beside a crate", true}}) {
    SCOPED_TRACE(c.name);
    hv::SceneObject* crate = nullptr;
    if (c.crateNearby) {
      crate = object("crate", {0, 0, 3});
      crate->addComponent<Rigidbody>()->useGravity = false;
      crate->addComponent<hv::BoxCollider>();
    }
    Rigidbody* walker = ball("walker", {0, 0, 0}, 1, true);
    step();
    for (int i = 1; i <= 5; ++i) {
      walker->transform().setPosition({0.1f * static_cast<float>(i), 0, 0});     // 5 units/s
      walker->transform().setEulerAngles({0, 2.0f * static_cast<float>(i), 0});  // 100 degrees/s
      step();
    }
    EXPECT_NEAR(walker->velocity().x, 5, 1e-3f);
    EXPECT_NEAR(glm::length(walker->velocity()), 5, 1e-3f);
    EXPECT_NEAR(std::fabs(walker->angularVelocity().y), glm::radians(100.f), 1e-3f);
    step();  // standing still
    EXPECT_NEAR(glm::length(walker->velocity()), 0, 1e-6f);
    EXPECT_NEAR(glm::length(walker->angularVelocity()), 0, 1e-6f);
    world.destroy(&walker->sceneObject());
    if (crate) world.destroy(crate);
    step();
  }
}

// A body whose one collider sits off its origin (a corpse's box reaching out from
// the feet) turns about the collider's centre: set down flat beside its origin it
// stays flat where it lands, and its object follows it wherever it is put.
TEST_F(Bodies, ABodyWithItsColliderOffTheOriginRestsOnTheCollider) {
  floor();
  hv::SceneObject* o = object("corpse", {0, 2, 0});
  auto* boxCollider = o->addComponent<hv::BoxCollider>();
  boxCollider->size = {2, 1, 2};
  boxCollider->center = {4, 0, 0};  // the origin is 3 units clear of the box
  Rigidbody* rb = o->addComponent<Rigidbody>();
  step(150);
  // Resting on its box: the box's bottom on the floor, no tipping towards the origin.
  EXPECT_NEAR(o->transform().position().y, 0.5f, 0.06f);
  EXPECT_NEAR(o->transform().position().x, 0, 0.05f);
  EXPECT_GT(std::fabs(o->transform().rotation().w), 0.999f);
  EXPECT_TRUE(rb->isSleeping());
  EXPECT_TRUE(hv::math::approx(rb->position(), o->transform().position(), 1e-4f));
  hv::RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({4, 10, 0}, {0, -1, 0}, hit, 20));
  EXPECT_EQ(hit.body, o);
  EXPECT_NEAR(hit.point.y, 1.0f, 0.06f);

  // Put elsewhere, turned a quarter round: the box is found where the collider
  // now is, and the body falls from there.
  o->transform().setPositionAndRotation({-20, 6, 10}, glm::angleAxis(glm::radians(90.f), Vec3(0, 1, 0)));
  step();
  ASSERT_TRUE(Physics::raycast({-20, 20, 6}, {0, -1, 0}, hit, 40));  // +x turned to -z
  EXPECT_EQ(hit.body, o);
  step(150);
  EXPECT_NEAR(o->transform().position().y, 0.5f, 0.06f);
  EXPECT_NEAR(o->transform().position().x, -20, 0.1f);
  EXPECT_NEAR(o->transform().position().z, 10, 0.1f);
}

// A body that drops off the map's edge falls until it is far below the floor and
// is then removed, with a line saying so; one at rest on the floor stays.
TEST_F(Bodies, ABodyFallingOutOfTheWorldIsRemoved) {
  hv::LogCapture log;
  floor();  // 200 x 200, its top at 0
  Rigidbody* resting = ball("resting", {0, 1, 0});
  Rigidbody* offEdge = ball("off the edge", {150, 1, 0});
  hv::Ref<hv::SceneObject> gone(&offEdge->sceneObject());
  step(50);
  EXPECT_TRUE(gone) << "still falling a second later";
  step(1000);  // about 20 s: far below the floor by now
  EXPECT_FALSE(gone);
  EXPECT_TRUE(log.contains("off the edge fell out of the world"));
  ASSERT_TRUE(resting->alive());
  EXPECT_NEAR(resting->position().y, 1, 0.1f);
}

// The floor a fall is measured from is the map's: a body removed down there does
// not count as one, so the next to fall goes at the same depth, not 1,000 lower.
TEST_F(Bodies, EachBodyFallingOutGoesAtTheSameDepth) {
  floor();
  Rigidbody* first = ball("first", {150, 1, 0});
  hv::Ref<hv::SceneObject> firstGone(&first->sceneObject());
  step(100);
  Rigidbody* second = ball("second", {-150, 1, 0});
  hv::Ref<hv::SceneObject> secondGone(&second->sceneObject());
  float firstLast = 0, secondLast = 0;
  for (int i = 0; i < 4000 && secondGone; ++i) {
    if (firstGone) firstLast = first->position().y;
    secondLast = second->position().y;
    step();
  }
  ASSERT_FALSE(firstGone);
  ASSERT_FALSE(secondGone) << "still falling at " << secondLast;
  EXPECT_LT(firstLast, -990);
  EXPECT_NEAR(secondLast, firstLast, 20) << "removed at the same depth below the floor";
}

TEST_F(Bodies, KinematicSwitchAndGravityFlag) {
  Rigidbody* held = ball("held", {0, 50, 0});
  Rigidbody* floating = ball("floating", {10, 50, 0});
  floating->useGravity = false;
  held->setKinematic(true);
  step(25);
  EXPECT_FLOAT_EQ(held->position().y, 50);
  EXPECT_NEAR(floating->position().y, 50, 1e-4f);
  held->setKinematic(false);
  step(25);  // half a second of falling
  EXPECT_NEAR(held->position().y, 50 + 0.5f * Physics::kDefaultGravity * 0.25f, 1.0f);
}

TEST_F(Bodies, ExplosionForceFallsOffWithDistanceToTheNearestColliderPoint) {
  Physics::setGravity({0, 0, 0});
  const float force = 100, radius = 10;
  struct Case {
    float gap;  // from the explosion to the ball's surface
    float expectSpeed;
  };
  const Case cases[] = {{0, 100}, {2.5f, 75}, {5, 50}, {9, 10}, {10.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Rigidbody* rb = ball("target", {c.gap + 1, 0, 0});
    rb->addExplosionForce(force, {0, 0, 0}, radius, 0, hv::ForceMode::Impulse);
    Vec3 v = rb->velocity();
    EXPECT_NEAR(glm::length(v), c.expectSpeed, 0.01f);
    if (c.expectSpeed > 0) {
      EXPECT_GT(v.x, 0);
    }
    world.destroy(&rb->sceneObject());
    step();
  }
  // The upward modifier lowers the apparent centre: the push gains an upward part.
  Rigidbody* rb = ball("lifted", {3, 0, 0});
  rb->addExplosionForce(force, {0, 0, 0}, radius, 2, hv::ForceMode::Impulse);
  EXPECT_GT(rb->velocity().y, 0);
  EXPECT_GT(rb->velocity().x, 0);
  // Mass divides an impulse; a velocity change ignores it.
  Rigidbody* heavy = ball("heavy", {0, 20, 0});
  heavy->mass = 4;
  heavy->setKinematic(true);
  heavy->setKinematic(false);
  heavy->addForce({8, 0, 0}, hv::ForceMode::Impulse);
  EXPECT_NEAR(heavy->velocity().x, 2, 1e-4f);
  heavy->addForce({8, 0, 0}, hv::ForceMode::VelocityChange);
  EXPECT_NEAR(heavy->velocity().x, 10, 1e-4f);
}

using Sleeping = PhysicsFixture;

// Bodies that come to rest go to sleep, whatever their pose or collider offset.
TEST_F(Sleeping, BodiesAtRestFallAsleep) {
  floor();
  struct Case {
    const char* name;
    Vec3 size, center;
    float yaw;
  };
  const Case cases[] = {
      {"crate", {2, 2, 2}, {0, 0, 0}, 0},
      // Turned: a rotation must not read back as a move that wakes the body.
      {"turned 37", {2, 2, 2}, {0, 0, 0}, 37},
      {"turned 64", {2, 2, 2}, {0, 0, 0}, 64},
      {"turned 123", {2, 2, 2}, {0, 0, 0}, 123},
      {"turned 245", {2, 2, 2}, {0, 0, 0}, 245},
      {"turned 302", {2, 2, 2}, {0, 0, 0}, 302},
      {"offset crate", {4, 4, 4}, {0, 2, 0}, 10},  // collider off the body's origin
      {"fallen body", {2.6f, 1.6f, 8.4f}, {0, 0.8f, -4}, 200},
  };
  std::vector<Rigidbody*> bodies;
  float x = -90;
  for (const Case& c : cases) {
    // Resting on the floor: the collider's bottom at y = 0.
    hv::SceneObject* o = object(c.name, {x, c.size.y * 0.5f - c.center.y, 0});
    o->transform().setEulerAngles({0, c.yaw, 0});
    auto* col = o->addComponent<hv::BoxCollider>();
    col->size = c.size;
    col->center = c.center;
    bodies.push_back(o->addComponent<Rigidbody>());
    x += 25;
  }
  step(200);  // Bullet wants two seconds under its thresholds
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(bodies[i]->isSleeping());
    EXPECT_NEAR(bodies[i]->position().y, cases[i].size.y * 0.5f - cases[i].center.y, 0.05f);
  }
}

// A walker coming close leaves a sleeping crate asleep; walking into it wakes and
// pushes it.
TEST_F(Sleeping, AWalkerWakesACrateOnlyByTouchingIt) {
  floor();
  hv::SceneObject* crateObj = box("crate", {0, 1, 0}, {2, 2, 2});
  Rigidbody* crate = crateObj->addComponent<Rigidbody>();
  hv::SceneObject* walker = object("walker", {-12, 4.1f, 0});
  walker->addComponent<Rigidbody>()->isKinematic = true;
  auto* cap = walker->addComponent<hv::CapsuleCollider>();
  cap->radius = 1;
  cap->height = 8;
  step(150);
  ASSERT_TRUE(crate->isSleeping());
  const Vec3 rest = crate->position();

  // Up to a unit short of the crate's face at x = -1: the walker's box in the
  // broadphase reaches past it while it moves.
  for (float at = -12; at <= -3; at += 0.2f) {
    walker->transform().setPosition({at, 4.1f, 0});
    step();
    ASSERT_TRUE(crate->isSleeping()) << "walker at " << at;
  }
  step(20);
  EXPECT_TRUE(crate->isSleeping());
  EXPECT_TRUE(hv::math::approx(crate->position(), rest));

  for (float at = -3; at <= 2; at += 0.2f) {
    walker->transform().setPosition({at, 4.1f, 0});
    step();
  }
  EXPECT_FALSE(crate->isSleeping());
  EXPECT_GT(crate->position().x, rest.x + 1.0f);
}

// Drops a seeded heap of balls and crates; returns every pose after each step.
std::vector<float> runScenario(uint64_t seed) {
  hv::Object::resetInstanceCounter();
  hv::World world;
  hv::Random::seed(seed);
  hv::SceneObject* ground = world.createObject("floor");
  ground->transform().setPosition({0, -1, 0});
  ground->addComponent<hv::MeshCollider>()->size = {100, 2, 100};
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 30; ++i) {
    hv::SceneObject* o = world.createObject("b" + std::to_string(i));
    o->transform().setPosition(
        {hv::Random::range(-5.f, 5.f), hv::Random::range(2.f, 30.f), hv::Random::range(-5.f, 5.f)});
    bodies.push_back(o->addComponent<Rigidbody>());
    if (i % 2)
      o->addComponent<hv::SphereCollider>()->radius = hv::Random::range(0.5f, 1.5f);
    else
      o->addComponent<hv::BoxCollider>()->size = Vec3(hv::Random::range(1.f, 3.f));
  }
  std::vector<float> trace;
  for (int s = 0; s < 120; ++s) {
    world.frame(20'000'000);
    for (Rigidbody* b : bodies) {
      Vec3 p = b->transform().position();
      trace.insert(trace.end(), {p.x, p.y, p.z});
    }
  }
  return trace;
}

TEST(PhysicsRepeatability, ASeededScenarioRepeatsStepForStep) {
  std::vector<float> a = runScenario(7), b = runScenario(7), c = runScenario(8);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

}  // namespace
