// Walkers in the step: ones far from anything are left out of the simulation until
// something comes near, and must behave exactly as if they had never left.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/layers.h"
#include "physics_fixture.h"

namespace {

using hv::Rigidbody;
using hv::Vec3;
using physics_test::PhysicsFixture;

class Hits : public hv::Component {
 public:
  int collisions = 0;
  int triggers = 0;
  std::vector<std::string> others;
  void onCollisionEnter(const hv::Collision& c) override {
    ++collisions;
    others.push_back(c.other ? c.other->name() : "");
  }
  void onTriggerEnter(const hv::TriggerContact& t) override {
    ++triggers;
    others.push_back(t.other ? t.other->name() : "");
  }
};

// Appended rather than added: GCC 12 at -O3 warns falsely on "p" + std::to_string(i).
std::string numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

struct CrowdStep : PhysicsFixture {
  // A person as the templates have them: capsule 8 tall, centred 4 above the feet.
  Rigidbody* person(const std::string& name, const Vec3& feet) {
    hv::SceneObject* o = object(name, feet);
    auto* cap = o->addComponent<hv::CapsuleCollider>();
    cap->radius = 1;
    cap->height = 8;
    cap->center = {0, 4, 0};
    auto* rb = o->addComponent<Rigidbody>();
    rb->freezeRotation = true;
    rb->setKinematic(true);
    return rb;
  }
  Rigidbody* crate(const std::string& name, const Vec3& at) {
    hv::SceneObject* o = box(name, at, {2, 2, 2});
    return o->addComponent<Rigidbody>();
  }
};

// A walker walks through a row of crates, some on a layer the collision table
// keeps apart from walkers (as corpses and lying guns are): those stay where
// they rest, the others are pushed along, whatever the walker passed before.
TEST_F(CrowdStep, AWalkerPushesOnlyWhatItsLayerCollidesWith) {
  struct Case {
    const char* name;
    std::vector<bool> apart;  // per crate along the walk
  };
  const Case cases[] = {
      {"all collide", {false, false, false}},
      {"all apart", {true, true, true}},
      {"the near ones apart", {true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::Physics::reloadLayerCollisions();
    hv::Physics::ignoreLayerCollision(hv::Layers::nameToLayer("Ragdoll"),
                                      hv::Layers::nameToLayer("Creatures"));
    hv::SceneObject* ground = floor();
    Rigidbody* walker = person("walker", {0, 0, 0});
    walker->sceneObject().setLayer(hv::Layers::nameToLayer("Creatures"));
    std::vector<Rigidbody*> crates;
    for (size_t i = 0; i < c.apart.size(); ++i) {
      Rigidbody* rb =
          crate(numbered("crate", static_cast<int>(i)), {10.0f + 6.0f * static_cast<float>(i), 1, 0});
      rb->sceneObject().setLayer(hv::Layers::nameToLayer(c.apart[i] ? "Ragdoll" : "Props"));
      crates.push_back(rb);
    }
    step(100);  // all asleep, the walker long out of the simulation
    std::vector<float> before;
    for (Rigidbody* rb : crates) before.push_back(rb->position().x);
    for (int i = 1; i <= 150; ++i) {
      walker->transform().setPosition({0.2f * static_cast<float>(i), 0, 0});
      step();
    }
    for (size_t i = 0; i < crates.size(); ++i) {
      SCOPED_TRACE(i);
      if (c.apart[i]) {
        EXPECT_NEAR(crates[i]->position().x, before[i], 1e-3f);
      } else {
        EXPECT_GT(crates[i]->position().x, before[i] + 1.0f);
      }
    }
    world.destroy(&walker->sceneObject());
    world.destroy(ground);
    for (Rigidbody* rb : crates) world.destroy(&rb->sceneObject());
    step();
  }
  hv::Physics::reloadLayerCollisions();
}

// A ball rolling at a walker that has stood alone for a long while: it is stopped
// at the walker's surface and both sides hear of it once.
TEST_F(CrowdStep, AStandingWalkerStopsABodyThatComesAtIt) {
  floor();
  Rigidbody* walker = person("walker", {0, 0, 0});
  auto* walkerHits = walker->sceneObject().addComponent<Hits>();
  step(50);  // long out of the simulation by now

  // Floating clear of the floor, so the walker is all it can meet.
  Rigidbody* ball = this->ball("ball", {-30, 3, 0});
  auto* ballHits = ball->sceneObject().addComponent<Hits>();
  ball->useGravity = false;
  step();
  ball->setVelocity({20, 0, 0});
  float furthest = -30;
  for (int i = 0; i < 100; ++i) {
    step();
    furthest = std::max(furthest, ball->position().x);
  }
  EXPECT_EQ(ballHits->collisions, 1);
  EXPECT_EQ(walkerHits->collisions, 1);
  ASSERT_FALSE(ballHits->others.empty());
  EXPECT_EQ(ballHits->others[0], "walker");
  // Surfaces touch at x = -2; Bullet lets a resting contact sink a little.
  EXPECT_LT(furthest, -2 + 0.25f);
  EXPECT_GT(furthest, -2 - 0.25f);
  EXPECT_LT(ball->velocity().x, 1.0f);
  EXPECT_TRUE(hv::math::approx(walker->transform().position(), Vec3(0, 0, 0)));
}

// Triggers hear a walker that stood still out of everyone's reach first, however
// the two come together.
TEST_F(CrowdStep, ATriggerHearsAWalkerThatHadBeenStandingAlone) {
  enum class How { WalksIn, IsPutInside, TriggerComesOver };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {{"walks in", How::WalksIn},
                        {"is put inside at once", How::IsPutInside},
                        {"the trigger is carried over it", How::TriggerComesOver}};
  float z = -80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::SceneObject* zone = box("zone", {0, 4, z}, {6, 8, 6});
    zone->getComponent<hv::BoxCollider>()->isTrigger = true;
    auto* zoneHits = zone->addComponent<Hits>();
    Rigidbody* walker = person("walker", {-30, 0, z});
    auto* walkerHits = walker->sceneObject().addComponent<Hits>();
    step(30);
    ASSERT_EQ(zoneHits->triggers, 0);

    switch (c.how) {
      case How::WalksIn:
        for (int i = 1; i <= 60; ++i) {
          walker->transform().setPosition({-30 + 0.5f * static_cast<float>(i), 0, z});
          step();
        }
        break;
      case How::IsPutInside:
        walker->transform().setPosition({0, 0, z});
        step(5);
        break;
      case How::TriggerComesOver:
        for (int i = 1; i <= 60; ++i) {
          zone->transform().setPosition({-0.5f * static_cast<float>(i), 4, z});
          step();
        }
        break;
    }
    step(5);
    EXPECT_EQ(zoneHits->triggers, 1);
    EXPECT_EQ(walkerHits->triggers, 1);
    EXPECT_EQ(zoneHits->collisions + walkerHits->collisions, 0);
    z += 40;
  }
}

// A walker squeezes out of a packed crowd (each overlapping its neighbours) and
// pushes a crate beyond it; the crowd left behind stands where it stood, and the
// queries see every walker, near the crate or not, where its transform is.
TEST_F(CrowdStep, AWalkerLeavingADenseCrowdPushesWhatItMeets) {
  floor();
  std::vector<Rigidbody*> crowd;
  for (int i = 0; i < 49; ++i)
    crowd.push_back(
        person(numbered("p", i), {static_cast<float>(i % 7) * 1.2f, 0, static_cast<float>(i / 7) * 1.2f}));
  Rigidbody* box = crate("crate", {20, 1, 3.6f});
  step(150);
  ASSERT_TRUE(box->isSleeping());

  Rigidbody* leaver = crowd[24];  // the middle one
  for (int i = 1; i <= 100; ++i) {
    leaver->transform().setPosition({3.6f + 0.2f * static_cast<float>(i), 0, 3.6f});
    step();
  }
  EXPECT_GT(box->position().x, 23.0f + 1.0f);  // pushed on past where the walker stopped
  EXPECT_NEAR(leaver->velocity().x, 10.0f, 0.01f);
  for (size_t i = 0; i < crowd.size(); ++i) {
    if (i == 24) continue;
    Vec3 expect{static_cast<float>(i % 7) * 1.2f, 0, static_cast<float>(i / 7) * 1.2f};
    EXPECT_TRUE(hv::math::approx(crowd[i]->transform().position(), expect)) << i;
  }

  // The walkers out in the open move too; a ray finds each where it now is.
  crowd[0]->transform().setPosition({-50, 0, -50});
  crowd[1]->transform().setPosition({-60, 0, 40});
  step();
  for (Rigidbody* rb : {crowd[0], crowd[1], leaver}) {
    SCOPED_TRACE(rb->sceneObject().name());
    Vec3 at = rb->transform().position();
    hv::RaycastHit hit;
    ASSERT_TRUE(hv::Physics::raycast(at + Vec3(0, 4, -20), {0, 0, 1}, hit, 40));
    EXPECT_EQ(hit.body, &rb->sceneObject());
    EXPECT_NEAR(hit.distance, 19, 1e-3f);
  }
}

// A walker whose collider sits off its origin, turning in place, sweeps the
// collider around: a ball in the way is struck at the speed of the sweep.
TEST_F(CrowdStep, ATurningWalkerStrikesWithTheSpeedOfItsOffsetCollider) {
  hv::Physics::setGravity({0, 0, 0});
  hv::SceneObject* arm = object("arm", {0, 0, 0});
  auto* blade = arm->addComponent<hv::BoxCollider>();
  blade->size = {2, 2, 2};
  blade->center = {6, 0, 0};
  arm->addComponent<Rigidbody>()->setKinematic(true);
  Rigidbody* ball = this->ball("ball", {6, 0, -4}, 1);
  step(5);
  // 90 degrees a second about y: the blade's centre moves at 6 * pi / 2 units/s,
  // towards -z where it starts.
  for (int i = 1; i <= 25; ++i) {
    arm->transform().setEulerAngles({0, 1.8f * static_cast<float>(i), 0});
    step();
  }
  const float sweep = 6 * 3.14159265f / 2;
  Vec3 v = ball->velocity();
  EXPECT_LT(v.z, -0.7f * sweep);
  EXPECT_GT(v.z, -1.6f * sweep);
}

// Bodies leave a heap where each touches many others (the pairs they leave must
// go with them, and only theirs): the rest still rest on the floor and still hear
// new contacts.
// A walker dropped onto the floor beside a loose crate (a person placed from
// a spawn point above it) moves fast for that one step; it then stands alone,
// parked, until it is handed to physics. It goes on from standing, not with
// the speed of its drop long ago, which would fling it through a wall.
TEST_F(CrowdStep, AWalkerHandedToPhysicsStartsFromItsLastSpeed) {
  floor();
  ball("crate", {0, 1, 0});
  hv::Rigidbody* walker = ball("walker", {2.5f, 9, 0}, 1, true);
  step();
  walker->transform().setPosition({2.5f, 1, 0});  // landed: 8 down in one step, beside the crate
  step();
  walker->transform().setPosition({60, 1, 0});  // walked off, and stands alone
  step(20);
  walker->setKinematic(false);
  step();
  EXPECT_LT(glm::length(walker->velocity()), 5.0f) << "handed the drop's speed";
  EXPECT_GT(walker->position().y, 0.5f);
}

TEST_F(CrowdStep, BodiesLeavingAHeapTakeOnlyTheirOwnPairs) {
  floor();
  std::vector<Rigidbody*> heap;
  for (int i = 0; i < 40; ++i)
    heap.push_back(
        crate(numbered("c", i), {static_cast<float>(i % 5) * 1.9f, 1 + 2.0f * static_cast<float>(i / 5),
                                 static_cast<float>(i % 3) * 0.5f}));
  step(60);
  for (size_t i = 0; i < heap.size(); i += 2) world.destroy(&heap[i]->sceneObject());
  // And some switch to kinematic and back, which builds their bodies afresh.
  for (size_t i = 1; i < heap.size(); i += 4) heap[i]->setKinematic(true);
  step();
  for (size_t i = 1; i < heap.size(); i += 4) heap[i]->setKinematic(false);
  step(250);
  for (size_t i = 1; i < heap.size(); i += 2) {
    SCOPED_TRACE(i);
    EXPECT_GT(heap[i]->position().y, 0.9f);  // on the floor or on another, not through
    EXPECT_LT(heap[i]->position().y, 20.0f);
  }
  // The top one of those left hears a ball dropped on it, once. (The landing
  // may also tip it onto a neighbour: how the heap settles differs between
  // builds of the physics library, ARM64's fusing multiply-adds.)
  Rigidbody* top = heap[1];
  for (size_t i = 1; i < heap.size(); i += 2)
    if (heap[i]->position().y > top->position().y) top = heap[i];
  auto* hits = top->sceneObject().addComponent<Hits>();
  Rigidbody* dropped = ball("dropped", top->position() + Vec3(0, 6, 0), 0.5f);
  step(60);
  EXPECT_EQ(std::count(hits->others.begin(), hits->others.end(), "dropped"), 1);
  EXPECT_GT(dropped->position().y, top->position().y);
}

// Bodies enter the simulation at the step after they are built: one built again
// before then (a collider added, a switch to kinematic and back, a new scale)
// still enters it once, and falls.
TEST_F(CrowdStep, BodiesBuiltAgainBeforeTheirFirstStepStillFall) {
  floor();
  Rigidbody* plain = crate("plain", {0, 10, 0});
  Rigidbody* grown = crate("grown", {10, 10, 0});
  hv::SceneObject* part = object("part", {10, 12, 0});
  part->addComponent<hv::BoxCollider>()->size = {1, 1, 1};
  part->transform().setParent(&grown->transform(), true);
  Rigidbody* toggled = crate("toggled", {20, 10, 0});
  toggled->setKinematic(true);
  toggled->setKinematic(false);
  Rigidbody* scaled = crate("scaled", {30, 10, 0});
  step();
  scaled->transform().setLocalScale({2, 2, 2});
  step(150);
  for (Rigidbody* rb : {plain, grown, toggled, scaled}) {
    SCOPED_TRACE(rb->sceneObject().name());
    EXPECT_LT(rb->position().y, 3.5f);  // came down
    EXPECT_GT(rb->position().y, 0.5f);  // onto the floor, not through it
  }
}

}  // namespace
