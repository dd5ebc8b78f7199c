// The person: creation, walking, pick-ups, doors, fights and shooting.
#include "game/people/dclass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dclass_fixture.h"
#include "engine/anim/animator.h"
#include "engine/base/log.h"
#include "engine/core/report.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/rigidbody.h"
#include "game/entities/alive_form.h"
#include "game/entities/danger_checker.h"
#include "game/entities/test_living_form.h"
#include "game/entities/walking_animation_utility.h"
#include "game/people/bullet_ai.h"
#include "game/people/important_tools.h"
#include "game/people/shotgun.h"

using namespace Halvane;
using people_test::flatDistance;
using people_test::PeopleFixture;

using DclassCreation = PeopleFixture;
using DclassWalking = PeopleFixture;
using DclassPickUps = PeopleFixture;
using DclassDoors = PeopleFixture;
using DclassFights = PeopleFixture;

TEST_F(DclassCreation, BraveryRangeDependsOnTheKind) {
  // Each kind is drawn 80 times. The bounds are limits the draws may not cross, not values they
  // must reach; a separate check asks for a spread above half the range, for example more than 78
  // for Chaos with its 156 values.
  struct Case {
    const char* kind;
    int lo, hi;  // hi excluded
  } cases[] = {{"Dclass", 0, 96}, {"Scientist", 0, 48}, {"Security", 30, 256},
               {"MTF", 85, 256},  {"Chaos", 100, 256},  {"AbsolutelyAgressive", 0, 256}};
  for (const Case& c : cases) {
    int lo = 1000, hi = -1000;
    for (int i = 0; i < 80; ++i) {
      Dclass* d = person({float(i) * 3, 0, 0}, c.kind);
      ASSERT_NE(d, nullptr);
      lo = std::min<int>(lo, d->bravery);
      hi = std::max<int>(hi, d->bravery);
      hv::destroy(&d->sceneObject());
    }
    EXPECT_GE(lo, c.lo) << c.kind;
    EXPECT_LT(hi, c.hi) << c.kind;
    // The draw covers the range rather than sitting on one value.
    EXPECT_GT(hi - lo, (c.hi - c.lo) / 2) << c.kind;
    // Gives the world a frame to deal with the eighty destroyed people before the next kind is
    // created at the same places.
    step();
  }
}

TEST_F(DclassCreation, RecordSkillsPassportAndRegistry) {
  Dclass* a = person({0, 0, 0}, "Scientist");
  Dclass* b = person({10, 0, 0}, "MTF");
  // No frame has run yet, so registration has to happen while the person is being instantiated,
  // and in the order of creation.
  ASSERT_EQ(DclassContainer().list.size(), 2u);
  EXPECT_EQ(DclassContainer().list[0].get(), &a->sceneObject());
  EXPECT_EQ(DclassContainer().list[1].get(), &b->sceneObject());

  // Compares addresses: GetField() must hand out the person's own record and not a copy, or damage
  // and fear set through it would be lost. The cast turns the record's address into the interface
  // pointer that is compared.
  EXPECT_EQ(a->GetField(), static_cast<IAliveConfigs*>(&a->DClassConfigs));
  EXPECT_EQ(a->heigh(), 7);
  EXPECT_EQ(a->DClassConfigs.IncludedObjects.parentGameObject.get(), &a->sceneObject());
  EXPECT_EQ(a->DClassConfigs.components.navMeshAgent.get(), a->agent());
  EXPECT_EQ(a->DClassConfigs.components.animator.get(), a->animator());
  EXPECT_FALSE(a->dName().empty());
  EXPECT_FALSE(a->dSurname().empty());
  EXPECT_GE(a->dAges(), 19);
  EXPECT_LT(a->dAges(), 66);

  // The order is part of the contract here: the next skill test picks Run by index 0 and Say by
  // index 1.
  ASSERT_EQ(a->skills().size(), 2u);
  EXPECT_EQ(a->skills()[0]->name, "Run");
  EXPECT_EQ(a->skills()[0]->reload, 250);
  EXPECT_EQ(a->skills()[1]->name, "Say");
  EXPECT_EQ(a->skills()[1]->reload, 500);
}

// Six copies of one template are six people: each draws its own field of view,
// blink phase and thinking rate, unless the template gives the value, which
// every copy then keeps. A copy of a live person is an individual too.
TEST_F(DclassCreation, CopiesOfOneTemplateDrawTheirOwnTraitsUnlessTheTemplateSetsThem) {
  struct Traits {
    int16_t attention, blink, tickrate;
    // Needed to compare whole crowds in one expectation, vector against vector.
    bool operator==(const Traits&) const = default;
  };
  // Takes an object rather than a path, so that it can copy both the loaded template and a live
  // person made from it.
  auto copies = [](const hv::SceneObject& original) {
    std::vector<Traits> out;
    for (int i = 0; i < 6; ++i) {
      const Man& m = hv::instantiate(original, {float(i) * 4, 0, 0}, hv::Quat(1, 0, 0, 0))
                         ->getComponent<Dclass>()
                         ->DClassConfigs;
      out.push_back({m.attentiviness, m.blinkingTimer, m.ThinkingTickrate});
    }
    return out;
  };
  struct Case {
    const char* configs;  // the template's DClassConfigs
    Traits given;         // 0: drawn per copy
  } cases[] = {
      {"{}", {0, 0, 0}},
      {R"({"blinkingTimer": 60})", {0, 60, 0}},
      {R"({"attentiviness": 80, "ThinkingTickrate": 30000})", {80, 0, 30000}},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.configs);
    const std::string path = "TestPeople/Crowd" + std::to_string(k);
    world.templates().registerSource(
        path, std::string(R"({"format": 1, "base": "TestPeople/Person", "object": )") +
                  R"({"components": [{"type": "Dclass", "DClassConfigs": )" + c.configs + "}]}}");
    const hv::SceneObject& tpl = *world.templates().load(path);
    // The seed is set again before the second crowd. Without that the draws would go on from where
    // the first crowd ended and the two could not be equal.
    hv::Random::seed(5);
    const std::vector<Traits> crowd = copies(tpl);
    hv::Random::seed(5);
    EXPECT_EQ(copies(tpl), crowd) << "a seed gives the same crowd";
    // The original here has already drawn its traits. Its copies must draw again where the
    // template gave no value, instead of inheriting what the original happened to get.
    const std::vector<Traits> ofLive = copies(*hv::instantiate(tpl, {0, 0, -20}, hv::Quat(1, 0, 0, 0)));

    for (const auto& [name, member, lo, hi] : {std::tuple{"attentiviness", &Traits::attention, 75, 95},
                                               std::tuple{"blinkingTimer", &Traits::blink, 5, 100},
                                               std::tuple{"ThinkingTickrate", &Traits::tickrate, 256, 512}}) {
      SCOPED_TRACE(name);
      // Both groups go through the same checks, with `lo` included in the range and `hi` left out.
      // With "blinkingTimer" set to 60 the set must be exactly {60}, while the other two traits
      // still vary.
      for (const std::vector<Traits>* group : {&crowd, &ofLive}) {
        std::set<int16_t> values;
        for (const Traits& t : *group) values.insert(t.*member);
        if (c.given.*member != 0) {
          EXPECT_EQ(values, std::set<int16_t>{c.given.*member}) << "every copy keeps the template's value";
          continue;
        }
        // Four different values out of six leave room for two chance repeats, which the 20
        // possible values of attentiviness make quite likely.
        EXPECT_GE(values.size(), 4u) << "six copies, six draws";
        EXPECT_GE(*values.begin(), lo);
        EXPECT_LT(*values.rbegin(), hi);
      }
    }
  }
}

TEST_F(DclassCreation, SkillsRunFastThenEaseBackAndSpeak) {
  floor();
  Dclass* d = person({0, 0, 0}, "Dclass");
  // The agent becomes usable once frames have run on the floor; the Run skill is tried after that
  // has been confirmed.
  step(2);
  ASSERT_TRUE(d->agentUsable());
  ASSERT_TRUE(d->skills()[0]->UseSkill());
  EXPECT_FLOAT_EQ(d->agent()->speed, 70);
  step();
  EXPECT_FLOAT_EQ(d->agent()->speed, 69.25f);
  EXPECT_TRUE(d->animator()->getBool("ifRunning"));
  // The first step took 0.75 off. At that rate the 54 between 70 and the normal 16 are gone after
  // 72 steps, so 81 in all are enough, and the running flag must have dropped with them.
  step(80);
  EXPECT_FLOAT_EQ(d->agent()->speed, 16);
  EXPECT_FALSE(d->animator()->getBool("ifRunning"));

  ASSERT_TRUE(d->skills()[1]->UseSkill());
  EXPECT_EQ(d->dialogTimer, 100);
  step(40);
  EXPECT_EQ(d->dialogTimer, 60);
}

TEST(DclassInventory, FindsAPieceOfASlotSplitAtSlashes) {
  // A piece has to match as a whole. "KeyCards" is too long, "Key" too short, and "/Card" splits
  // into an empty piece and "Card", so none of them counts as the card.
  struct Case {
    std::vector<std::string> slots;
    const char* want;
  } cases[] = {
      {{"KeyCard"}, "KeyCard"},
      {{"Money/KeyCard"}, "KeyCard"},
      {{"", "", "Beer/KeyCard/Money"}, "KeyCard"},
      {{"KeyCards", "Key", "/Card"}, "Empty slot"},
      {{}, "Empty slot"},
  };
  for (const Case& c : cases) {
    // The inventory has ten slots. The cases fill the first few and leave the others empty, so the
    // search also has to cope with blanks.
    std::array<std::string, 10> slots{};
    std::copy(c.slots.begin(), c.slots.end(), slots.begin());
    EXPECT_EQ(Dclass::FindInventorySlot(slots, "KeyCard"), c.want) << (c.slots.empty() ? "" : c.slots.back());
  }
}

TEST_F(DclassWalking, WalksToItsPointOnlyWhileItWantsTo) {
  floor();
  Dclass* walker = person({-20, 0, 0}, "Dclass");
  Dclass* sitter = person({-20, 0, 30}, "Dclass");
  step(2);
  // 35 and 34 lie on the two sides of the limit: the walker sets off and the sitter stays, though
  // both have a point 45 away.
  walker->DClassConfigs.walking = 35;
  walker->DClassConfigs.PointOfInterests = {25, 0, 5};
  sitter->DClassConfigs.walking = 34;
  sitter->DClassConfigs.PointOfInterests = {25, 0, 30};
  // 300 steps are 6 seconds. At a speed of 16 the 45 units take about 3, which leaves time to
  // speed up and slow down; the tolerance of 2.5 covers the stopping distance of 1.
  step(300);
  EXPECT_LT(flatDistance(walker->transform().position(), {25, 0, 5}), 2.5f);
  EXPECT_LT(flatDistance(sitter->transform().position(), {-20, 0, 30}), 0.5f);
  // And back to another point.
  walker->DClassConfigs.PointOfInterests = {-10, 0, -20};
  step(300);
  EXPECT_LT(flatDistance(walker->transform().position(), {-10, 0, -20}), 2.5f);
}

// A fright from outside (an anomaly calling FleeFrom) is not undone by the
// person's own walking decision: it runs 15 units straight away and stays there,
// and a fright renewed every step keeps it running.
TEST_F(DclassWalking, FrightFromOutsideRunsFifteenUnitsAwayAndHolds) {
  floor();
  Dclass* once = person({-30, 0, 0}, "Dclass");
  Dclass* chased = person({30, 0, 0}, "Dclass");
  step(2);
  // Read after the first frames instead of taken from the placement, since the distances that
  // follow are measured from where the person really stands.
  const hv::Vec3 start = once->transform().position();
  const hv::Vec3 aggressor = start + hv::Vec3(0, 0, -10);
  once->DClassConfigs.FleeFrom(aggressor);
  const hv::Vec3 flight = start + hv::Vec3(0, 0, 15);
  step(1);
  EXPECT_LT(flatDistance(once->agent()->destination(), flight), 0.3f) << "the next step keeps the flight";
  // 1.6 seconds at a speed of 16 would allow about 25 units, so ending up near 15 shows that the
  // person stops there and does not simply run out of time.
  step(80);
  EXPECT_LT(flatDistance(once->transform().position(), flight), 2.f);
  EXPECT_NEAR(once->transform().position().x, start.x, 0.5f) << "straight away from the aggressor";

  const hv::Vec3 from = chased->transform().position() + hv::Vec3(-5, 0, 0);
  // Each call sets a new goal 15 beyond the present position. The person therefore does not arrive
  // while the calls go on, and gets further than a single flight would take it.
  for (int i = 0; i < 80; ++i) {
    chased->DClassConfigs.FleeFrom(from);
    step(1);
  }
  // One flight alone would end 5 + 15 from the aggressor.
  EXPECT_GT(flatDistance(chased->transform().position(), from), 24.f);
}

TEST_F(DclassPickUps, HurtPersonWalksToTheNearestMedkitAndIsHealed) {
  // The limit is a health below 50: 49 goes for the kit and is restored to 100, while 50 ignores
  // both kits.
  struct Case {
    int16_t health;
    bool healed;
  } cases[] = {{49, true}, {50, false}};
  // Each case on its own floor, far out of the other's reach.
  struct Setup {
    Dclass* d;
    // These references turn empty when the object is destroyed, so a used kit can be checked
    // without touching a dead pointer.
    hv::Ref<hv::SceneObject> kit, farKit;
    hv::Vec3 at;
  };
  std::vector<Setup> setups;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The near kit is about 32 away and the far one 60, both on a floor that reaches 80 to each
    // side. The 400 between the cases keeps either person from finding the other's kits.
    const hv::Vec3 at(0, 0, float(i) * 400);
    floor(160, at);
    setups.push_back({person(at, "Dclass"), tool(at + hv::Vec3(30, 0, 10), ImportantToolsList::Medkit),
                      tool(at + hv::Vec3(-60, 0, 0), ImportantToolsList::Medkit), at});
  }
  step(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Dclass* d = setups[i].d;
    d->DClassConfigs.properties.health = cases[i].health;
    d->DClassConfigs.walking = 100;  // keeps heading for its point of interest
    d->patrons = 10;                 // no interest in ammunition
  }
  step(250);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.health);
    Dclass* d = setups[i].d;
    EXPECT_EQ(setups[i].kit.empty(), c.healed);
    EXPECT_FALSE(setups[i].farKit.empty());
    EXPECT_EQ(d->DClassConfigs.properties.health, c.healed ? 100 : c.health);
    if (c.healed) {
      // The kit is taken from within reach and not from on top of it, so the person may stop up to
      // about 7 short.
      EXPECT_LT(flatDistance(d->transform().position(), setups[i].at + hv::Vec3(30, 0, 10)), 7.5f);
    }
  }
}

TEST_F(DclassPickUps, UnarmedPersonFetchesALyingPistolWithAmmunition) {
  floor();
  Dclass* d = person({0, 0, 0}, "Dclass");
  hv::Ref<hv::SceneObject> lying(lyingPistol({25, 0, -15}));
  step(2);
  d->DClassConfigs.walking = 100;
  d->patrons = 0;
  char* text = nullptr;
  size_t length = 0;
  // The stream grows a buffer of its own. `text` and `length` can be relied on after the fclose()
  // below, and the buffer then has to be freed by hand.
  std::FILE* out = open_memstream(&text, &length);
  hv::Reporter reporter(out, false);
  world.setReporter(&reporter);
  step(200);
  // The reporter is detached before its stream is closed, so that no later spawn is written to a
  // closed file.
  world.setReporter(nullptr);
  std::fclose(out);
  // The copies are reported where they are made: in the hand and on the back,
  // at the holder's hand height and within reach of where the gun lay.
  std::istringstream lines(std::string(text, length));
  std::free(text);
  std::string line;
  int copies = 0;
  while (std::getline(lines, line)) {
    hv::Vec3 at;
    // The starred fields are read but not counted, so a matching spawn line returns exactly 3 for
    // the three coordinates. Lines about other objects return less and are skipped.
    if (std::sscanf(line.c_str(), "step %*d spawn name=TestPistol id=%*d pos=(%f, %f, %f)", &at.x, &at.y,
                    &at.z) != 3)
      continue;
    ++copies;
    // Hand and back are both at height 5 in the person template, so a copy made at the floor or at
    // the origin would fail here.
    EXPECT_NEAR(at.y, 5, 0.5f) << line;
    EXPECT_LT(flatDistance(at, {25, 0, -15}), 7 + 2.f) << line;  // reach, and the back or hand
  }
  EXPECT_EQ(copies, 2);
  EXPECT_TRUE(lying.empty()) << "the picked-up gun is gone from the floor";
  hv::SceneObject* held = d->Weapon.get();
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->transform().parent(), nullptr);
  EXPECT_EQ(&held->transform().parent()->sceneObject(), d->HandWeaponSlot.get());
  EXPECT_EQ(held->transform().localPosition(), hv::Vec3(0, 0, 0));
  EXPECT_EQ(d->Spina->transform().childCount(), 1u) << "a second copy on the back";
  ASSERT_NE(held->getComponent<Shotgun>(), nullptr);
  // A pistol's refill: [8, 16).
  EXPECT_GE(d->patrons, 8);
  EXPECT_LT(d->patrons, 16);
  // Its own colliders no longer stand in the holder's way.
  for (hv::Collider* c : held->getComponentsInChildren<hv::Collider>(true)) {
    EXPECT_FALSE(c->enabled());
  }
}

TEST_F(DclassPickUps, GunWithinReachIsTakenOnlyWhenFreeAndWanted) {
  struct Case {
    // 34 falls just short of the wish to walk that a pick-up needs. The last case has that wish,
    // but its gun has a parent, as a gun in someone's hand does, and must be left there.
    int16_t walking;
    bool attached;  // a child of something, as a held gun is
    bool taken;
  } cases[] = {{100, false, true}, {34, false, false}, {100, true, false}};
  floor(400);
  struct Setup {
    Dclass* d;
    hv::Ref<hv::SceneObject> gun;
  };
  std::vector<Setup> setups;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The people stand 130 apart with the gun 4 away from its own person, well within the reach of
    // 7, so nobody has to walk and nobody meets a neighbour's gun.
    const hv::Vec3 at(float(i) * 130 - 130, 0, 0);
    Dclass* d = person(at, "Dclass");
    hv::SceneObject* gun = lyingPistol(at + hv::Vec3(4, 0, 0));
    if (cases[i].attached) {
      hv::SceneObject* stand = world.createObject("Stand");
      stand->transform().setPosition(at + hv::Vec3(4, 0, 0));
      gun->transform().setParent(&stand->transform(), true);
    }
    setups.push_back({d, gun});
  }
  step(2);
  for (size_t i = 0; i < std::size(cases); ++i) setups[i].d->DClassConfigs.walking = cases[i].walking;
  step(10);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // The reference to the lying gun must turn empty exactly when the person is armed: the holder
    // gets copies, and the original goes.
    EXPECT_EQ(setups[i].d->Weapon.get() != nullptr, cases[i].taken);
    EXPECT_EQ(setups[i].gun.empty(), cases[i].taken);
  }
}

TEST_F(DclassPickUps, StartingGunAddsItsRefillToTheTemplateAmmunition) {
  // The refill adds 8 to 15 rounds to what the template gives, so 5 ends up between 13 and 20. A
  // negative start counts as none, and -3 has the same range as 0.
  struct Case {
    int startPatrons;
    int lo, hi;
  } cases[] = {{0, 8, 16}, {-3, 8, 16}, {5, 13, 21}};
  for (const Case& c : cases) {
    Dclass* d = person({0, 0, 0}, "Security",
                       R"("Weapon": "TestPeople/Pistol", "patrons": )" + std::to_string(c.startPatrons));
    SCOPED_TRACE(c.startPatrons);
    // No frame runs in this test: both the refill and the gun in the hand have to be there as soon
    // as the person is instantiated.
    EXPECT_GE(d->patrons, c.lo);
    EXPECT_LT(d->patrons, c.hi);
    EXPECT_NE(d->Weapon.get(), nullptr);
    EXPECT_TRUE(d->Weapon.get()->transform().parent());
  }
}

TEST_F(DclassPickUps, AmmunitionBoxWithoutAGunGivesFourRounds) {
  floor();
  Dclass* d = person({0, 0, 0}, "Dclass");
  hv::Ref<hv::SceneObject> box(tool({20, 0, 0}, ImportantToolsList::AmmoBox));
  step(2);
  d->patrons = 2;
  d->DClassConfigs.walking = 100;
  step(150);
  EXPECT_TRUE(box.empty());
  // The expected sum is exact, 2 + 4. Without a gun there is no random refill to allow for.
  EXPECT_EQ(d->patrons, 6);
}

TEST_F(DclassDoors, KeyCardHolderOpensADoorWithinTen) {
  // The pairs separate the two conditions. 9.5 is inside the limit of 10 and 14 outside it, and
  // the third person is close enough but has no card. An untouched door keeps its timer at 0.
  struct Case {
    const char* slot;
    float doorX;
    int timer;
  } cases[] = {{"Money/KeyCard", 6, 45}, {"KeyCard", 9.5f, 45}, {"Money", 6, 0}, {"KeyCard", 14, 0}};
  floor(200);
  std::vector<hv::Animator*> doors;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // People are 40 apart. The closest that a door comes to someone else's person is 30.5, so a
    // timer can be set only by the person tested with that door.
    const hv::Vec3 at(float(i) * 40 - 60, 0, 0);
    Dclass* d = person(at, "Security");
    // The card goes into the fourth slot, so looking in the first one is not enough.
    d->GetInventory()[3] = cases[i].slot;
    hv::SceneObject* door = world.createObject("Door");
    door->setTag("DoorGates");
    door->transform().setPosition(at + hv::Vec3(cases[i].doorX, 0, 0));
    door->addComponent<hv::BoxCollider>()->size = {1, 8, 6};
    auto* anim = door->addComponent<hv::Animator>();
    anim->controller.path = "TestPeople/Door";
    doors.push_back(anim);
  }
  step(12);  // every person has had its registry turn
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(doors[i]->getInteger("Timer"), cases[i].timer) << cases[i].slot << " at " << cases[i].doorX;
}

namespace {

// Every bullet seen while stepping, by object id.
struct BulletCounter {
  // Both numbers are kept because an index may be given out again after a bullet is gone; the
  // generation tells the new bullet from the old one.
  std::set<std::pair<uint32_t, uint32_t>> seen;
  // Has to be called after each step, since a bullet that appears and is gone between two looks is
  // not counted.
  void look(hv::World& w) {
    for (Bullet_AI* b : w.findObjectsOfType<Bullet_AI>()) {
      const hv::ObjectId id = b->sceneObject().id();
      seen.emplace(id.index, id.generation);
    }
  }
};

}  // namespace

TEST_F(DclassFights, ArmedGuardShootsAHostileKindToDeath) {
  floor();
  Dclass* guard = person({0, 0, 0}, "Security", R"("Weapon": "TestPeople/Pistol", "EnemiesType": ["Chaos"])");
  Dclass* victim = person({0, 0, 16}, "Chaos");
  hv::Ref<hv::SceneObject> victimRef(&victim->sceneObject());
  guard->shootIfIsScared = false;  // 16 is beyond the 12.5 of fear: it shoots anyway
  int damaged = 0;
  victim->DClassConfigs.IsDamaged += [&] { ++damaged; };
  step(2);
  const int startPatrons = guard->patrons;
  const hv::Vec3 guardAt = guard->transform().position();
  BulletCounter bullets;
  int steps = 0;
  // The step limit ends the loop when the victim does not die; the expectation below then fails
  // instead of the test hanging.
  while (!victimRef.empty() && steps < 1500) {
    step();
    bullets.look(world);
    ++steps;
    ASSERT_LT(flatDistance(guard->transform().position(), guardAt), 0.5f) << "a shooter stands still";
  }
  EXPECT_TRUE(victimRef.empty()) << "the hostile dies";
  const int shots = startPatrons - guard->patrons;
  // The first hit goes into the armour, and 100 - 40 - 40 - 40 falls below zero with the third
  // after it, so it takes at least four.
  EXPECT_GE(damaged, 4) << "armour takes the first hit, then 40 a hit from 100";
  EXPECT_GE(shots, damaged);
  // One bullet per round of a pistol; the last one may stick in the victim and
  // go with it before it is seen.
  EXPECT_LE(int(bullets.seen.size()), shots);
  EXPECT_GE(int(bullets.seen.size()), shots - 1);
  // Shots are at least ShootSpeed (30) steps apart.
  EXPECT_GE(steps, 30 * (shots - 1));
  EXPECT_TRUE(guard->_enemiesTypesMan.empty());
}

TEST_F(DclassFights, KindsOutsideEnemiesTypeAreLeftAlone) {
  floor();
  Dclass* guard = person({0, 0, 0}, "Security", R"("Weapon": "TestPeople/Pistol", "EnemiesType": ["Chaos"])");
  // Stands where the victim of the previous test stood, so the kind is the only difference that
  // can keep the guard from firing.
  person({0, 0, 16}, "Scientist");
  step(2);
  const int startPatrons = guard->patrons;
  step(100);
  EXPECT_EQ(guard->patrons, startPatrons);
  EXPECT_TRUE(guard->_enemiesTypesMan.empty());
}

// An armed guard not shooting when scared, its hostile inside 12.5.
TEST_F(DclassFights, CloseHostileIsPunchedOrFledFromInsteadOfShot) {
  struct Case {
    int16_t bravery;
    float distance;
    bool punches, flees, attackRun;
  } cases[] = {
      {100, 6, true, false, false},   // brave: punches
      {40, 6, true, true, false},     // timid but not too timid: flees and punches while within 8
      {30, 6, false, true, false},    // too timid to punch
      {100, 10, false, false, true},  // brave, out of reach: runs at it
      {30, 10, false, true, false},
  };
  floor(500);
  struct Setup {
    Dclass* guard;
    Dclass* victim;
    int startPatrons;
    int hits = 0;
    hv::Vec3 guardAt;
  };
  // Sized once and not grown afterwards. The damage handlers below hold references to the
  // elements, which would dangle if the vector had to move them.
  std::vector<Setup> setups(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A grid with 200 between the pairs, on a floor reaching 250 to each side, so that a flight or
    // a run in one case does not disturb another.
    const hv::Vec3 at(float(i % 3) * 200 - 200, 0, float(i / 3) * 200 - 100);
    Setup& s = setups[i];
    s.guard = person(at, "Security", R"("Weapon": "TestPeople/Pistol", "EnemiesType": ["Chaos"])");
    s.victim = person(at + hv::Vec3(0, 0, cases[i].distance), "Chaos");
    s.guard->shootIfIsScared = false;
    // Replaces the bravery drawn at creation before the first frame, so no decision is made with
    // the random value.
    s.guard->bravery = cases[i].bravery;
    s.victim->DClassConfigs.IsDamaged += [&s] { ++s.hits; };
  }
  step(2);
  for (Setup& s : setups) {
    s.startPatrons = s.guard->patrons;
    s.guardAt = s.guard->transform().position();
  }
  // Long enough for every guard's registry turn and a first reaction.
  step(int(std::size(cases)) * 2 + 4);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Setup& s = setups[i];
    SCOPED_TRACE("bravery " + std::to_string(c.bravery) + " at " + std::to_string(c.distance));
    EXPECT_EQ(s.guard->_enemiesTypesMan.get(), &s.victim->sceneObject());
    EXPECT_EQ(s.guard->patrons, s.startPatrons) << "no shot inside 12.5";
    EXPECT_EQ(s.hits > 0, c.punches);
    if (c.punches) {
      EXPECT_EQ(s.victim->DClassConfigs.bloodlust, false) << "a punch draws no blood";
    }
    // Punching, fleeing and attacking all raise the wish to walk to 100, so this alone does not
    // tell them apart; the destination checked next does.
    EXPECT_EQ(s.guard->DClassConfigs.walking, 100);
    const hv::Vec3 dest = s.guard->agent()->destination();
    const hv::Vec3 victimAt = s.victim->transform().position();
    if (c.flees) {
      // A flight goal lies well beyond the present distance: at 6 it has to be more than 11 from
      // the hostile.
      EXPECT_GT(flatDistance(dest, victimAt), c.distance + 5) << "heads away";
    }
    if (c.attackRun) {
      EXPECT_LT(flatDistance(dest, victimAt), 0.5f) << "heads for the hostile";
    }
  }
  // The flight holds until the timid ones are out of the fear distance, where
  // they stand and fire. A hostile shot dead meanwhile is gone: its last place
  // counts.
  std::vector<hv::Ref<Dclass>> victims;
  std::vector<hv::Vec3> victimLast;
  for (const Setup& s : setups) {
    victims.emplace_back(s.victim);
    victimLast.push_back(s.victim->transform().position());
  }
  for (int n = 0; n < 100; ++n) {
    step();
    // Reads the reference anew in each step and keeps the last position, since a victim may be
    // destroyed during any of these steps.
    for (size_t i = 0; i < setups.size(); ++i)
      if (Dclass* v = victims[i].get()) victimLast[i] = v->transform().position();
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].flees) continue;
    SCOPED_TRACE("bravery " + std::to_string(cases[i].bravery) + " at " + std::to_string(cases[i].distance));
    EXPECT_GT(flatDistance(setups[i].guard->transform().position(), victimLast[i]), Dclass::kScaredDistance);
    EXPECT_LT(setups[i].guard->patrons, setups[i].startPatrons);
  }
}

TEST_F(DclassFights, ScaredShooterFiresEvenAtCloseRange) {
  floor();
  Dclass* guard = person({0, 0, 0}, "Security", R"("Weapon": "TestPeople/Pistol", "EnemiesType": ["Chaos"])");
  person({0, 0, 6}, "Chaos");
  // The flag lifts the 12.5 limit: at a distance of 6, where the guards of the previous test hold
  // their fire, this one has to shoot.
  guard->shootIfIsScared = true;
  step(2);
  const int startPatrons = guard->patrons;
  step(10);
  EXPECT_LT(guard->patrons, startPatrons);
}

TEST_F(DclassFights, TargetWithoutALivingRecordEndsRunOrPunchSilently) {
  floor();
  Dclass* d = person({0, 0, 0}, "Dclass");
  hv::SceneObject* thing = world.createObject("Thing");
  thing->transform().setPosition({0, 0, 5});
  thing->addComponent<hv::BoxCollider>()->size = {2, 2, 2};
  thing->addComponent<DangerChecker>();
  step(2);
  // Brave enough to punch at this distance, so the missing living record is the one thing that can
  // stop the reaction.
  d->bravery = 100;
  // Taken before the call to show that nothing was begun: no new goal, no raised wish to walk and
  // no waiting animation.
  const hv::Vec3 dest = d->agent()->destination();
  d->RunOrPunch(thing);
  EXPECT_EQ(d->DClassConfigs.walking, 0);
  EXPECT_EQ(d->_animationAwait, 0);
  EXPECT_EQ(d->agent()->destination(), dest);
  // With a record the same call punches.
  Dclass* other = person({0, 0, 5}, "Dclass");
  step();
  d->RunOrPunch(&other->sceneObject());
  EXPECT_EQ(d->DClassConfigs.walking, 100);
  EXPECT_EQ(d->_animationAwait, 20);
}

TEST_F(DclassFights, AggressivePersonGoesForTheNearestOtherPerson) {
  floor();
  Dclass* brute = person({0, 0, 0}, "AbsolutelyAgressive");
  brute->DClassConfigs.agressive = true;
  brute->bravery = 200;
  Dclass* near = person({0, 0, 6}, "Dclass");
  Dclass* far = person({0, 0, -30}, "Dclass");
  int nearHits = 0, farHits = 0;
  near->DClassConfigs.IsDamaged += [&] { ++nearHits; };
  far->DClassConfigs.IsDamaged += [&] { ++farHits; };
  step(8);
  // One candidate stands at 6 and one at 30. Choosing by order in the registry and choosing by
  // distance would give the same person here, so the hits are counted as well: they must land on
  // the near one alone.
  EXPECT_EQ(brute->_monster.get(), &near->sceneObject());
  EXPECT_GT(nearHits, 0);
  EXPECT_EQ(farHits, 0);
}

TEST_F(DclassFights, AlarmedPersonReactsToTheNearestDanger) {
  floor();
  Dclass* d = person({0, 0, 0}, "Scientist");
  d->bravery = 10;
  hv::SceneObject* beast = world.createObject("Beast");
  beast->transform().setPosition({0, 0, 9});
  auto* c = beast->addComponent<hv::CapsuleCollider>();
  c->radius = 1;
  c->height = 8;
  c->center = {0, 4, 0};
  beast->addComponent<DangerChecker>();
  // The earlier object with just a DangerChecker drew no reaction from RunOrPunch; the living form
  // gives the beast the record that a fight or flight needs.
  beast->addComponent<TestLivingForm>();
  step(12);
  EXPECT_EQ(d->_monster.get(), beast);
  // The beast starts 9 away and does not follow, so any distance above 12 comes from the person
  // running.
  step(60);
  EXPECT_GT(flatDistance(d->transform().position(), beast->transform().position()), 12)
      << "a timid person flees";
  d->ClearEnemies();
  EXPECT_TRUE(d->_monster.empty());
}

using DclassFeelings = PeopleFixture;

TEST_F(DclassFeelings, ChatsOnlyWithSomeoneInSight) {
  floor();
  Dclass* a = person({0, 0, 0}, "Dclass");
  person({0, 0, 12}, "Dclass");
  Dclass* alone = person({60, 0, 0}, "Dclass");
  Dclass* walled = person({-60, 0, 0}, "Dclass");
  person({-60, 0, 12}, "Dclass");
  hv::SceneObject* wall = world.createObject("Wall");
  // Halfway between the two and 12 wide, tall enough to cover them from the floor up, so the other
  // person is in reach but out of sight.
  wall->transform().setPosition({-60, 5, 6});
  wall->addComponent<hv::BoxCollider>()->size = {12, 12, 1};
  step(2);
  int talks[3] = {0, 0, 0};
  Dclass* who[3] = {a, alone, walled};
  for (int i = 0; i < 300; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Clearing the timer makes each call a new chance to talk, and since no frame runs inside
      // the loop, a value of exactly 100 means that this call started the talk.
      who[k]->dialogTimer = 0;
      who[k]->ChatterCheck();
      if (who[k]->dialogTimer == 100) ++talks[k];
    }
  }
  // A draw above 60 of [0, 100): 39 in 100.
  EXPECT_GT(talks[0], 80);
  EXPECT_LT(talks[0], 160);
  EXPECT_EQ(talks[1], 0) << "nobody around";
  EXPECT_EQ(talks[2], 0) << "the other one is behind a wall";
}

// Whoever a person last saw is tried first, but only while the wide look would
// find them too: one gone beyond its reach, behind a wall or destroyed counts
// for nothing, and only someone else in sight does.
TEST_F(DclassFeelings, TheLastOneSeenCountsOnlyWhileInReachAndInSight) {
  floor();
  Dclass* a = person({0, 0, 0}, "Dclass");
  Dclass* mate = person({0, 0, 12}, "Dclass");
  hv::SceneObject* wall = world.createObject("Wall");
  wall->transform().setPosition({0, 5, 200});
  wall->addComponent<hv::BoxCollider>()->size = {12, 12, 1};
  step(2);
  auto talks = [&] {
    int n = 0;
    for (int i = 0; i < 100; ++i) {
      a->dialogTimer = 0;
      a->ChatterCheck();
      n += a->dialogTimer == 100;
    }
    return n;
  };
  // Besides the check itself, this first round makes the mate the last one seen. Without it the
  // cases below would not test that memory.
  EXPECT_GT(talks(), 20) << "in sight";
  struct Case {
    const char* what;
    hv::Vec3 mateAt, wallAt;
  } cases[] = {
      {"beyond the wide look, in plain view", {0, 0, 40}, {0, 5, 200}},
      {"in reach, behind a wall", {0, 0, 12}, {0, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mate->transform().setPosition(c.mateAt);
    wall->transform().setPosition(c.wallAt);
    step(1);
    // Makes sure the move took effect and the person was not pulled back to its old place, or the
    // silence expected next would mean nothing.
    ASSERT_LT(hv::math::distance(mate->transform().position(), c.mateAt), 0.5f);
    EXPECT_EQ(talks(), 0);
    // Back in sight: talked to again, and the last one seen once more.
    mate->transform().setPosition({0, 0, 12});
    wall->transform().setPosition({0, 5, 200});
    step(1);
    EXPECT_GT(talks(), 20);
  }
  world.destroy(&mate->sceneObject());
  step(1);
  EXPECT_EQ(talks(), 0) << "destroyed";
  // The newcomer stands in another direction from the one who was destroyed, so it has to be found
  // by a new look around and not at the remembered place.
  person({12, 0, 0}, "Dclass");
  step(2);
  EXPECT_GT(talks(), 20) << "someone else in sight";
}

TEST_F(DclassFeelings, ThinkingRedrawsTheIdleVariant) {
  Dclass* d = person({0, 0, 0}, "Dclass");
  std::set<int> variants;
  for (int i = 0; i < 60; ++i) {
    d->DClassConfigs.thinkingTimer = 3;  // thinks in the next heartbeat
    step();
    variants.insert(d->animator()->getInteger("AmSet"));
  }
  EXPECT_GE(*variants.begin(), 11);
  EXPECT_LE(*variants.rbegin(), 20);
  // There are ten possible variants, 11 to 20. Sixty draws must show at least six of them, which a
  // constant or barely changing value would not.
  EXPECT_GT(variants.size(), 5u);
}

TEST_F(DclassFeelings, FearEntersTheScaredStateOnceAndHurtFades) {
  Dclass* d = person({0, 0, 0}, "Dclass");
  step();
  d->DClassConfigs.scaredTimer = 50;
  step();
  EXPECT_TRUE(d->animator()->getCurrentStateInfo(0).isName("IfScaredState"));
  EXPECT_TRUE(d->animator()->getBool("IfScared"));
  // The flag has to last one step only: it asks for the scared state, and leaving it set would ask
  // again while that state is still playing.
  step();
  EXPECT_FALSE(d->animator()->getBool("IfScared")) << "already in a scared state";

  d->DClassConfigs.SetDamage(5, true);
  // Checked before the next step, so the hurt animation and its full layer weight must come from
  // SetDamage() itself. After that each step leaves nine tenths of the weight: 1, 0.9, 0.81.
  EXPECT_TRUE(d->animator()->getCurrentStateInfo(1).isName("Xhurt"));
  EXPECT_FLOAT_EQ(d->animator()->getLayerWeight(1), 1);
  step();
  EXPECT_NEAR(d->animator()->getLayerWeight(1), 0.9f, 1e-5f);
  step();
  EXPECT_NEAR(d->animator()->getLayerWeight(1), 0.81f, 1e-5f);
}

// A shot locks the shooter for the gun's ShootSpeed (30 steps for the pistol),
// and the searches come on the registry turn. Whatever the number of people
// taking turns (counts sharing a factor with 30 among them), a shooter sees
// what changed around it while it fires.
struct DclassShooterTurns : PeopleFixture, ::testing::WithParamInterface<int> {
  Dclass* guard = nullptr;
  Dclass* target = nullptr;

  // A guard and an unkillable hostile 30 in front of it, plus bystanders far
  // off the floor up to `registered` people in all.
  void SetUp() override {
    floor();
    guard = person({0, 0, 0}, "Security", R"("Weapon": "TestPeople/Pistol", "EnemiesType": ["Chaos"])");
    target = person({0, 0, 30}, "Chaos");
    // The target has to survive many hits, since the tests need the guard to go on firing.
    target->DClassConfigs.properties.invulnerable = true;
    guard->shootIfIsScared = true;
    // Starts at 2 because guard and target already count. The bystanders take registry turns but
    // are too far away to be seen or shot.
    for (int i = 2; i < GetParam(); ++i) person({1000 + float(i) * 3, 0, 1000}, "Scientist");
    ASSERT_EQ(DclassContainer().list.size(), size_t(GetParam()));
    step(2);
    // A round number makes shots easy to count, and it is more than these tests can use up.
    guard->patrons = 100;
  }
  // Steps until the guard has fired `rounds` more, at most `limit` steps; the steps taken.
  int stepUntilFired(int rounds, int limit) {
    // Works on the ammunition count: from 100 with two rounds asked for, it runs until 98. A
    // return value equal to `limit` may mean that the shots did not come, so callers check the
    // count or the steps.
    const int until = guard->patrons - rounds;
    int steps = 0;
    while (guard->patrons > until && steps < limit) {
      step();
      ++steps;
    }
    return steps;
  }
};

TEST_P(DclassShooterTurns, StopsFiringWithinASecondOnceTheTargetIsHidden) {
  stepUntilFired(2, 400);
  ASSERT_EQ(guard->patrons, 98);
  hv::SceneObject* wall = world.createObject("Wall");
  wall->setLayer(hv::Layers::nameToLayer("Walls"));
  wall->transform().setPosition({0, 5, 15});
  wall->addComponent<hv::BoxCollider>()->size = {30, 10, 1};
  int lastShot = 0;
  // `left` holds the count from before the step, so a drop dates the latest shot. The loop runs
  // 200 steps, far past the 50 allowed, to catch a guard that pauses and then fires at the wall
  // again.
  for (int i = 1, left = guard->patrons; i <= 200; ++i, left = guard->patrons) {
    step();
    if (guard->patrons < left) lastShot = i;
  }
  EXPECT_LE(lastShot, 50) << "rounds into the wall";
  EXPECT_TRUE(guard->_enemiesTypesMan.empty()) << "an unseen target is let go";

  // Back in sight, it is fired at again.
  hv::destroy(wall);
  // The bound grows with the number of people: up to one full round of turns to notice the target,
  // 30 steps for the lock of an earlier shot and a few to spare. For 31 people that is 66.
  EXPECT_LT(stepUntilFired(1, 200), GetParam() + 35);
}

TEST_P(DclassShooterTurns, HealsFromAMedkitAtItsFeetWhileItFires) {
  // About 4.5 from the guard and behind it: within the reach of 7, and out of the line of fire.
  hv::Ref<hv::SceneObject> kit(tool({4, 0, -2}, ImportantToolsList::Medkit));
  stepUntilFired(1, 400);
  guard->DClassConfigs.properties.health = 40;
  step(GetParam() + 35);
  EXPECT_TRUE(kit.empty());
  EXPECT_EQ(guard->DClassConfigs.properties.health, 100);
  // The first shot left 99, so a lower count shows that another was fired during the healing
  // steps.
  EXPECT_LT(guard->patrons, 99) << "and went on firing";
}

// 2, 10 and 15 divide the 30 steps of the lock and 30 equals it, so turns could fall on the same
// points of the lock time after time; 7 and 31 share no factor with it and drift through.
INSTANTIATE_TEST_SUITE_P(RegistryCounts, DclassShooterTurns, ::testing::Values(2, 7, 10, 15, 30, 31));

// The lock of a shot holds the shooter where it fired from, whatever its wish
// to walk; it walks on once nothing is left to shoot.
TEST_F(DclassFights, ShooterStandsWhileItFires) {
  floor();
  Dclass* guard = person({0, 0, 0}, "Security", R"("Weapon": "TestPeople/Pistol", "EnemiesType": ["Chaos"])");
  Dclass* target = person({0, 0, 30}, "Chaos");
  target->DClassConfigs.properties.invulnerable = true;
  guard->shootIfIsScared = true;
  step(2);
  guard->patrons = 100;
  guard->DClassConfigs.walking = 100;
  // A goal far to the side, still on the floor, so a guard that gave in to its wish to walk would
  // soon be seen moving.
  guard->DClassConfigs.PointOfInterests = {-90, 0, 0};
  for (int i = 0; i < 200 && guard->patrons == 100; ++i) step();
  ASSERT_EQ(guard->patrons, 99);
  const hv::Vec3 firedFrom = guard->transform().position();
  // Five more shots take at least 150 steps, or 3 seconds. Walking for that long at 16 would cover
  // some 48 units, so staying within 1 is a clear result.
  for (int i = 0; i < 400 && guard->patrons > 94; ++i) step();
  ASSERT_EQ(guard->patrons, 94);
  EXPECT_LT(flatDistance(guard->transform().position(), firedFrom), 1.f) << "five shots later";

  hv::destroy(&target->sceneObject());
  // Two seconds are enough for the lock of the last shot, 0.6 seconds, to run out and for more
  // than 20 units of walking after it.
  step(100);
  EXPECT_GT(flatDistance(guard->transform().position(), firedFrom), 20.f);
}

// The gun in a dead person's hand falls where drops fall, 2 above the body, as
// a loose gun anyone may take; a shot it was asked for dies with the shooter.
TEST_F(DclassFights, DeadGuardsPistolFallsForOthersToPickUp) {
  floor();
  // Uses the pistol from the game's own templates. The fixture's pistol lists no Rigidbody, and
  // the fall depends on one.
  Dclass* guard = person({0, 0, 0}, "Security", R"("Weapon": "Weapons/Pistol")");
  Dclass* finder = person({25, 0, 0}, "Dclass");
  step(2);
  hv::Ref<hv::SceneObject> gun(guard->Weapon.get());
  ASSERT_FALSE(gun.empty());
  Shotgun* shotgun = gun->getComponent<Shotgun>();
  // Leaves a shot pending behind a reload of 12 steps. The guard dies in the first of them, and
  // the 40 steps run later would be long enough for a leftover request to go off.
  shotgun->ShotgunInst.ReloadTimer = 12;
  shotgun->requestShot();
  const hv::Vec3 at = guard->transform().position();
  hv::Ref<hv::SceneObject> guardRef(&guard->sceneObject());
  guard->DClassConfigs.KillForm(false);
  step();
  ASSERT_TRUE(guardRef.empty());
  ASSERT_FALSE(gun.empty()) << "the gun outlives its holder";
  EXPECT_EQ(gun->transform().parent(), nullptr);
  EXPECT_LT(flatDistance(gun->transform().position(), at), 0.1f);
  EXPECT_NEAR(gun->transform().position().y, at.y + 2, 0.2f);
  EXPECT_EQ(gun->templateName(), "Pistol");
  // The colliders are switched off while a gun is held, as the pick-up test shows. They must be on
  // again, or the gun would not land on the floor.
  for (hv::Collider* c : gun->getComponentsInChildren<hv::Collider>(true)) EXPECT_TRUE(c->enabled());
  hv::Rigidbody* body = gun->getComponent<hv::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->enabled());
  EXPECT_FALSE(body->isKinematic);
  EXPECT_FALSE(shotgun->ShotgunInst.Shooted);
  step(40);
  EXPECT_TRUE(world.findObjectsOfType<Bullet_AI>().empty()) << "no shot from the floor";
  EXPECT_LT(gun->transform().position().y, at.y + 1) << "it lies on the floor";

  // The finder had no wish to walk until now, which kept it from taking the gun while the fall was
  // being checked.
  finder->DClassConfigs.walking = 100;
  step(200);
  EXPECT_TRUE(gun.empty()) << "taken from the floor";
  ASSERT_NE(finder->Weapon.get(), nullptr);
  EXPECT_EQ(finder->Weapon.get()->getComponent<CheckWeapon>()->WhatWeaponIs, WhatWeaponType::pistol);
}
