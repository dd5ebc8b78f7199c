// Danger markers, the sight test, flight and the agent coming back after a drop.
#include <gtest/gtest.h>

#include <vector>

#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/rigidbody.h"
#include "entities_fixture.h"
#include "game/entities/danger_checker.h"
#include "game/entities/mats.h"
#include "game/entities/nav_agent_ground_check.h"
#include "game/entities/test_living_form.h"
#include "game/entities/walking_animation_utility.h"

using namespace Halvane;
using entities_test::EntitiesFixture;

namespace {
// Puts dangers, persons and agents into small scenes and checks what they write on each other. A
// sight case adds the person to the turn list, syncs the colliders, gives the person its turn and
// then calls EyesFOV, which sets monsterFinded on the form and 60 on the seen danger's timer. The
// alarm case goes the other way: the danger sets a flag on a subject that it knows by class name,
// which is why this component is registered and reflects its field. The locomotion cases run whole
// frames instead, since the agent needs a nav mesh under it before it can take a destination.
class AlarmedSubject : public hv::Component {
  HV_CLASS(AlarmedSubject, hv::Component)
 public:
  bool enemyIsNear = false;
  // Ties the member to a string name, so code that has only the class name can still reach the
  // flag.
  static void reflect(hv::ClassBuilder<AlarmedSubject>& c) {
    c.field("enemyIsNear", &AlarmedSubject::enemyIsNear);
  }
};
HV_REGISTER_COMPONENT(AlarmedSubject);

}  // namespace

TEST_F(EntitiesFixture, DangerTimerFallsFromSixtyToZeroInTwelveSteps) {
  auto* d = object("Danger", {})->addComponent<DangerChecker>();
  step();
  d->discoveredTimer = 60;
  std::vector<int> seen;
  // 60 falls by 5 a step and reaches 0 on the twelfth; the thirteenth step shows that it stays
  // there.
  for (int i = 0; i < 13; ++i) {
    step();
    seen.push_back(d->discoveredTimer);
  }
  EXPECT_EQ(seen[0], 55);
  EXPECT_EQ(seen[11], 0);
  EXPECT_EQ(seen[12], 0) << "stops at 0";
  // The 5 comes off whole while the timer is above 0 and is not clamped, so 3 gives -2. From then
  // on the value is no longer positive and stays.
  d->discoveredTimer = 3;
  step();
  EXPECT_EQ(d->discoveredTimer, -2) << "can end slightly below 0";
  step();
  EXPECT_EQ(d->discoveredTimer, -2);
}

TEST_F(EntitiesFixture, DangerAlarmsSubjectsWithinNinetyOnItsTurn) {
  // A static setting, so it has to be in place before the first step, when the danger may take its
  // turn.
  DangerChecker::alarmClassName = "AlarmedSubject";  // until the World goes
  hv::SceneObject* danger = body("Danger", {0, 0, 0});
  danger->addComponent<DangerChecker>();
  auto* nearBy = body("Near", {50, 0, 0})->addComponent<AlarmedSubject>();
  auto* farAway = body("Far", {150, 0, 0})->addComponent<AlarmedSubject>();
  // Of the two subjects, 50 lies inside the reach of 90 and 150 outside it.
  step(2);
  EXPECT_TRUE(nearBy->enemyIsNear);
  EXPECT_FALSE(farAway->enemyIsNear);
  ASSERT_EQ(DangerChecker::dangersContainer.list.size(), 1u);
}

TEST_F(EntitiesFixture, PersonOnItsTurnSeesTheDangerInItsFieldOfView) {
  struct Case {
    hv::Vec3 danger;
    bool wall;
    bool seen;
  } cases[] = {
      {{0, 0, 40}, false, true},
      {{0, 0, -40}, false, false},  // behind its back
      {{0, 0, 40}, true, false},    // behind a wall
  };
  for (const Case& c : cases) {
    // Each case gets a World of its own, so no danger or wall of an earlier row is left in the
    // way.
    hv::World w;
    hv::SceneObject* person = w.createObject("Person");
    person->setLayer(hv::Layers::nameToLayer("Creatures"));
    auto* cap = person->addComponent<hv::CapsuleCollider>();
    cap->radius = 1, cap->height = 6, cap->center = {0, 3, 0};
    auto* living = person->addComponent<TestLivingForm>();
    living->form.blinkingTimer = 999;  // eyes open
    living->form.attentiviness = 90;
    DclassContainer().AddToList(person);
    hv::SceneObject* d = w.createObject("Danger");
    d->transform().setPosition(c.danger);
    auto* dc = d->addComponent<hv::CapsuleCollider>();
    dc->radius = 1, dc->height = 8, dc->center = {0, 4, 0};
    auto* danger = d->addComponent<DangerChecker>();
    if (c.wall) {
      hv::SceneObject* wl = w.createObject("Wall");
      // Halfway to the danger. The box spans -10 to 20 in height and 10 to each side, which covers
      // the straight lines from the eye to the whole body behind it.
      wl->transform().setPosition({0, 5, 20});
      wl->addComponent<hv::BoxCollider>()->size = {20, 30, 1};
    }
    // No frame runs here, so the positions set above have to be handed to physics before a ray can
    // meet them.
    hv::Physics::syncTransforms();
    // A person looks only on its turn, so this has to come between AddToList and EyesFOV.
    DclassContainer().Circulate(person);
    living->form.EyesFOV(person->transform().position(), person->transform().forward());
    EXPECT_EQ(living->form.monsterFinded, c.seen) << c.danger.z << " wall " << c.wall;
    EXPECT_EQ(danger->discoveredTimer, c.seen ? 60 : 0);

    // The eyes are shut from 25 down: nothing is looked at then, and at 26 the
    // look is back.
    for (const int16_t blink : {25, 16, 0, 26}) {
      // Both results are left over from the previous look. Clearing them makes a look that never
      // happens read as false and 0.
      living->form.monsterFinded = false;
      danger->discoveredTimer = 0;
      living->form.blinkingTimer = blink;
      living->form.EyesFOV(person->transform().position(), person->transform().forward());
      // 25 is already shut and 26 is open, the same edge that gives 26 closed beats in a blink
      // cycle. No step runs between the looks, so the danger's timer still reads a full 60.
      const bool sees = c.seen && blink > 25;
      EXPECT_EQ(living->form.monsterFinded, sees) << "blinkingTimer " << blink;
      EXPECT_EQ(danger->discoveredTimer, sees ? 60 : 0) << "blinkingTimer " << blink;
    }
  }
}

// The eye is 8 above the feet, at the very top of an 8-tall body: whether a ray
// from it starts just inside or just outside the own capsule is down to rounding,
// and the own body must not hide the danger either way.
TEST_F(EntitiesFixture, EyesAtTheTopOfTheBodySeeOverIt) {
  int missed = 0, tried = 0;
  for (float y : {-27.f, -9.f, 0.f, 9.f, 27.3f})
    for (int k = 0; k < 8; ++k) {
      hv::World w;
      // Uneven fractions make the rounding differ from one position to the next; five heights with
      // eight steps each give 40 tries.
      const hv::Vec3 at(3.17f * static_cast<float>(k) - 11.f, y, 0.61f * static_cast<float>(k));
      hv::SceneObject* person = w.createObject("Person");
      person->transform().setPosition(at);
      person->setLayer(hv::Layers::nameToLayer("Creatures"));
      auto* cap = person->addComponent<hv::CapsuleCollider>();
      // Centre 4 and height 8 put the top of the capsule exactly at eye height.
      cap->radius = 1.1f, cap->height = 8, cap->center = {0, 4, 0};
      auto* living = person->addComponent<TestLivingForm>();
      living->form.blinkingTimer = 999;
      living->form.attentiviness = 90;
      DclassContainer().AddToList(person);
      hv::SceneObject* d = w.createObject("Danger");
      d->transform().setPosition(at + hv::Vec3(0, 0, 30));
      auto* dc = d->addComponent<hv::CapsuleCollider>();
      dc->radius = 1, dc->height = 8, dc->center = {0, 4, 0};
      auto* danger = d->addComponent<DangerChecker>();
      hv::Physics::syncTransforms();
      DclassContainer().Circulate(person);
      living->form.EyesFOV(at, person->transform().forward());
      ++tried;
      // Misses are counted, not asserted one by one, so a failure tells how many of the positions
      // are affected.
      if (!living->form.monsterFinded || danger->discoveredTimer != 60) ++missed;
    }
  EXPECT_EQ(missed, 0) << "of " << tried << " positions";
}

// The flight point is both where the agent heads and the record's point of
// interest, with the wish to walk, so the owner's own walking decision keeps it.
TEST(Locomotion, FlightRunsFifteenUnitsAwayUnlessOnThePoint) {
  struct Case {
    hv::Vec3 aggressor;
    // The offset from the start: the direction away from the aggressor, scaled to 15 whatever the
    // distance, so -10 on x gives +15. An aggressor on the same spot gives no direction, and the
    // point is the person's own position.
    hv::Vec3 want;
  } cases[] = {{{-10, 0, 0}, {15, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 10}, {0, 0, -15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aggressor.z);
    hv::World w;
    hv::SceneObject* floor = w.createObject("Floor");
    floor->transform().setPosition({0, -0.5f, 0});
    floor->addComponent<hv::MeshCollider>()->size = {100, 1, 100};
    hv::SceneObject* p = w.createObject("Person");
    auto* agent = p->addComponent<hv::NavAgent>();
    Man& form = p->addComponent<TestLivingForm>()->form;
    // The agent has to be placed on the nav mesh before FleeFrom can steer it.
    for (int i = 0; i < 2; ++i) w.frame(20'000'000);
    ASSERT_TRUE(agent->isOnNavMesh());
    // Read after those frames, because placing the agent may have moved the object.
    const hv::Vec3 start = p->transform().position();
    form.walking = 0;
    form.FleeFrom(c.aggressor + start);
    // The agent may settle on a nearby point of the mesh, hence the tolerance; the record keeps
    // the exact point.
    EXPECT_NEAR(agent->destination().x, start.x + c.want.x, 0.3f);
    EXPECT_NEAR(agent->destination().z, start.z + c.want.z, 0.3f);
    EXPECT_TRUE(hv::math::approx(form.PointOfInterests, start + c.want)) << "the flight point, unsnapped";
    EXPECT_EQ(form.walking, 100);

    agent->setEnabled(false);
    const hv::Vec3 before = agent->destination();
    // Values that a flight would overwrite, so an untouched record can be recognised.
    form.walking = 7;
    form.PointOfInterests = {1, 2, 3};
    form.FleeFrom({50, 0, 50});
    EXPECT_EQ(agent->destination(), before) << "a disabled agent is left alone";
    EXPECT_EQ(form.walking, 7);
    EXPECT_EQ(form.PointOfInterests, hv::Vec3(1, 2, 3));
  }
}

TEST(Locomotion, DroppedCreatureGetsItsAgentBackOnTheGround) {
  hv::World w;
  hv::SceneObject* floor = w.createObject("Floor");
  floor->transform().setPosition({0, -0.5f, 0});
  floor->addComponent<hv::MeshCollider>()->size = {100, 1, 100};
  hv::SceneObject* p = w.createObject("Creature");
  auto* agent = p->addComponent<hv::NavAgent>();
  auto* check = p->addComponent<NavAgentGroundCheck>();
  for (int i = 0; i < 2; ++i) w.frame(20'000'000);
  ASSERT_TRUE(agent->isOnNavMesh());
  check->DisableNavmesh();
  EXPECT_FALSE(agent->enabled());
  // Held high above the floor: the ray of length 2 finds nothing.
  p->transform().setPosition({0, 30, 0});
  // Twelve frames outlast the timer of DisableNavmesh, so it is the missing ground that keeps the
  // agent off. The height is set again after each frame so that the creature cannot come down.
  for (int i = 0; i < 12; ++i) {
    w.frame(20'000'000);
    p->transform().setPosition({0, 30, 0});
  }
  EXPECT_FALSE(agent->enabled()) << "in the air";
  // Put down on the floor, but just picked up again: the timer holds it off.
  check->DisableNavmesh();
  // Within the ray's length of 2 above the floor, so now only the restarted timer delays the
  // agent.
  p->transform().setPosition({0, 0.5f, 0});
  int stepsUntilOn = 0;
  // The limit of 20 ends the loop if the agent never comes back.
  while (!agent->enabled() && stepsUntilOn < 20) {
    w.frame(20'000'000);
    ++stepsUntilOn;
  }
  EXPECT_EQ(stepsUntilOn, 9) << "off for at least 9 physics steps";

  // Switched off some other way while the check waits with nothing to do.
  for (int i = 0; i < 3; ++i) w.frame(20'000'000);
  agent->setEnabled(false);
  for (int i = 0; i < 2 && !agent->enabled(); ++i) w.frame(20'000'000);
  EXPECT_TRUE(agent->enabled()) << "still on the floor: back at once";
}

TEST(MatsTest, RandomIntegerExcludesItsUpperBoundAndPinchDistance) {
  hv::Random::seed(5);
  bool sawMin = false;
  for (int i = 0; i < 500; ++i) {
    const int v = Mats::GetRandomInteger(3, 6);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 6);
    sawMin |= v == 3;
  }
  EXPECT_TRUE(sawMin);
  // An empty range gives its lower bound.
  EXPECT_EQ(Mats::GetRandomInteger(4, 4), 4);
  struct Case {
    hv::Vec2 a1, a2, b1, b2;
    float k, want;
  } cases[] = {
      {{0, 0}, {10, 0}, {0, 0}, {4, 0}, 1, 3},   // 5 - 2
      {{0, 0}, {4, 0}, {0, 0}, {10, 0}, 2, -6},  // (2 - 5) x 2
      {{0, 0}, {3, 4}, {1, 1}, {1, 1}, 0.5f, 1.25f},
  };
  // Half the distance of the first pair minus half that of the second, times k. The last row has 5
  // / 2 - 0 = 2.5, and times 0.5 that is 1.25; a negative result means the second pair is wider.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Mats::DistanceOf2points(c.a1, c.a2, c.b1, c.b2, c.k), c.want);
}
