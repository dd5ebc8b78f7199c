// The statue as shipped: frozen while a test subject looks at it, a rush and a
// kill once nobody does, the subjects it turns and frightens, and its rubble.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/rigidbody.h"
#include "game/anomalies/obx173.h"
#include "game/entities/danger_checker.h"
#include "game/entities/nav_agent_ground_check.h"
#include "game/people/dclass.h"
#include "game/people/dclass_fixture.h"

using namespace Halvane;
using people_test::flatDistance;

namespace {

hv::Quat facing(const hv::Vec3& dir) { return hv::math::lookRotation(dir); }

struct Statue : people_test::PeopleFixture {
  obx173* statue(const hv::Vec3& pos) {
    hv::SceneObject* o = hv::instantiate(hv::TemplateRef("OBX/OBX-173"), pos, hv::Quat(1, 0, 0, 0));
    return o ? o->getComponent<obx173>() : nullptr;
  }
  static DangerChecker& marker(obx173& s) { return *s.sceneObject().getComponent<DangerChecker>(); }
  // Someone keeps looking at it (as the eye pods do), whoever else is around.
  static void holdSeen(obx173& s) { marker(s).discoveredTimer = 30000; }
  // A subject facing `lookAt`, with its own decisions switched off: only what the
  // statue does to it moves it.
  Dclass* puppet(const hv::Vec3& pos, int16_t bravery) {
    Dclass* d = person(pos, "Dclass");
    d->bravery = bravery;
    d->setEnabled(false);
    return d;
  }
  // A subject that watches from where it stands: it sees, but never walks.
  Dclass* watcher(const hv::Vec3& pos, const hv::Vec3& lookAt) {
    Dclass* d = person(pos, "Dclass");
    d->bravery = 90;
    d->transform().setRotation(facing(lookAt - pos));
    d->agent()->setEnabled(false);
    return d;
  }
  void wall(const hv::Vec3& center, const hv::Vec3& size) {
    hv::SceneObject* o = world.createObject("Wall");
    o->transform().setPosition(center);
    o->setLayer(hv::Layers::nameToLayer("Walls"));
    o->addComponent<hv::BoxCollider>()->size = size;
  }
  // Three subjects at 4.5 units around `center`, facing it, turned `aside` degrees
  // away from it, their blinks out of step: two of them have their eyes open at
  // any time.
  std::vector<Dclass*> staringRing(const hv::Vec3& center, float aside = 0) {
    std::vector<Dclass*> ring;
    const int16_t blinks[] = {100, 67, 34};
    for (int i = 0; i < 3; ++i) {
      const float a = glm::radians(120.f * float(i));
      Dclass* d = watcher(center + 4.5f * hv::Vec3(std::sin(a), 0, std::cos(a)), center);
      d->DClassConfigs.blinkingTimer = blinks[i];
      ring.push_back(d);
    }
    turnAside(ring, center, aside);
    return ring;
  }
  static void turnAside(const std::vector<Dclass*>& ring, const hv::Vec3& center, float aside) {
    for (Dclass* d : ring) {
      const hv::Vec3 p = d->transform().position();
      const hv::Vec3 level(center.x - p.x, 0, center.z - p.z);  // turned on the spot, never tilted
      d->transform().setRotation(hv::math::angleAxis(aside, {0, 1, 0}) * facing(level));
    }
  }
  // People elsewhere on the map, on a floor of their own beyond the statue's
  // reach: they only take registry turns.
  void crowdElsewhere(int n) {
    floor(100, {-1000, 0, 0});
    for (int i = 0; i < n; ++i) person({-1040 + float(i % 8) * 10, 0, float(i / 8) * 10}, "Dclass");
  }
  static int deaths(const std::vector<hv::Ref<hv::SceneObject>>& people) {
    int n = 0;
    for (const auto& r : people) n += r.empty();
    return n;
  }
  static std::vector<hv::Ref<hv::SceneObject>> refs(const std::vector<Dclass*>& people) {
    std::vector<hv::Ref<hv::SceneObject>> out;
    for (Dclass* d : people) out.emplace_back(&d->sceneObject());
    return out;
  }
  static float volume(obx173& s) { return s._moveSound->volume; }
  static bool fleesFrom(const Dclass& d, const hv::Vec3& from) {
    const hv::Vec3 p = d.transform().position();
    const hv::Vec3 away = glm::normalize(hv::Vec3(p.x - from.x, 0, p.z - from.z));
    return flatDistance(d.agent()->destination(), p + away * 15.f) < 0.5f;
  }
};

TEST_F(Statue, SpawnsWithItsRecordIdentityAndParts) {
  ASSERT_FALSE(world.templates().findPath("OBX-173").empty()) << "the runner finds templates by name";
  obx173* s = statue({0, 0, 0});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetField(), static_cast<IAliveConfigs*>(&s->murderconfigs));
  EXPECT_EQ(s->heigh(), 7);
  EXPECT_EQ(s->dName(), "OBX - 173");
  EXPECT_EQ(s->dSurname(), "Sculpture");
  EXPECT_EQ(s->dAges(), 0);
  const Murder& m = s->murderconfigs;
  EXPECT_EQ(m.IncludedObjects.parentGameObject.get(), &s->sceneObject());
  EXPECT_TRUE(m.agressive);
  EXPECT_EQ(m.properties.health, 100);
  EXPECT_EQ(m.properties.armor, 32767);
  EXPECT_EQ(m.attentiviness, 120);
  EXPECT_EQ(m.ThinkingTickrate, 1024);
  EXPECT_NE(s->_navMeshAgent.get(), nullptr);
  ASSERT_NE(s->_moveSound.get(), nullptr);
  EXPECT_TRUE(s->_moveSound->clip.isSet());
  EXPECT_EQ(volume(*s), 0) << "silent until it moves";
  EXPECT_NE(s->sceneObject().getComponent<DangerChecker>(), nullptr);
  EXPECT_NE(s->sceneObject().getComponent<NavAgentGroundCheck>(), nullptr);
}

TEST_F(Statue, FrozenAndSilentWhileWatchedThenRushesAndKillsWhenTheWatcherBlinks) {
  floor();
  Dclass* d = watcher({0, 0, -10}, {0, 0, 0});
  obx173* s = statue({0, 0, 0});
  hv::Ref<hv::SceneObject> victim(&d->sceneObject());
  d->DClassConfigs.blinkingTimer = 100;  // eyes open for the next 83 steps
  step();
  const hv::Vec3 start = s->transform().position();
  for (int i = 0; i < 60; ++i) {
    step();
    ASSERT_LT(flatDistance(s->transform().position(), start), 0.01f) << "moved while watched, step " << i;
    ASSERT_TRUE(s->seen());
    ASSERT_EQ(volume(*s), 0);
  }
  ASSERT_FALSE(victim.empty());

  d->DClassConfigs.blinkingTimer = 16;  // eyes shut for 17 steps
  int firstMove = -1;
  hv::Vec3 lastSeenAt = d->transform().position();
  for (int i = 0; i < 17 && !victim.empty(); ++i) {
    lastSeenAt = d->transform().position();
    step();
    if (firstMove < 0 && flatDistance(s->transform().position(), start) > 0.01f) {
      firstMove = i;
      EXPECT_EQ(s->_navMeshAgent->speed, obx173::kChaseSpeed);
      EXPECT_EQ(volume(*s), 1);
      EXPECT_FALSE(s->seen());
    }
  }
  // The last sighting is the statue's own, in the frame before the eyes shut: 60,
  // then 5 less each step: still seen at 5 (10 steps on), free at 0 (11 steps on).
  EXPECT_EQ(firstMove, 11);
  EXPECT_TRUE(victim.empty()) << "killed before the watcher opened its eyes again";
  EXPECT_LT(flatDistance(s->transform().position(), lastSeenAt), 0.5f) << "snapped onto its victim";
}

// The report counts the steps a statue stood still because it was watched: every
// step while someone keeps looking, none while nobody does.
TEST_F(Statue, TheReportCountsTheStepsItStoodWatched) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  hv::Reporter reporter(out, true);
  world.setReporter(&reporter);
  floor();
  Dclass* d = watcher({0, 0, -10}, {0, 0, 0});
  obx173* watched = statue({0, 0, 0});
  obx173* alone = statue({400, 0, 0});  // nobody within sight of this one
  const std::string name = watched->sceneObject().templateName();
  ASSERT_EQ(name, alone->sceneObject().templateName());
  d->DClassConfigs.blinkingTimer = 100;  // eyes open throughout
  step();                                // the agents land on the surface
  auto watchedSteps = [&] {
    const hv::ReportCounts& counts = reporter.counts(obx173::kWatchedReportGroup);
    auto it = counts.find(name);
    return it == counts.end() ? int64_t{0} : it->second;
  };
  const int64_t before = watchedSteps();
  constexpr int kSteps = 50;
  step(kSteps);
  EXPECT_EQ(watchedSteps() - before, kSteps) << "one count a step for the watched statue, none for the other";
  world.setReporter(nullptr);
  std::fclose(out);
}

// Each person's own sight test runs on its registry turn only; the watchers must
// hold the statue however many others share the turns, from the moment it is put
// down among them.
struct StatueInACrowd : Statue, testing::WithParamInterface<int> {};

TEST_P(StatueInACrowd, WatchersKeepItFrozenFromTheStart) {
  crowdElsewhere(GetParam());
  floor();
  const std::vector<hv::Ref<hv::SceneObject>> ring = refs(staringRing({0, 0, 0}));
  obx173* s = statue({0, 0, 0});
  const hv::Vec3 start = s->transform().position();
  float slid = 0;
  for (int i = 0; i < 1000; ++i) {
    step();
    ASSERT_EQ(deaths(ring), 0) << "step " << i;
    slid = std::max(slid, flatDistance(s->transform().position(), start));
  }
  EXPECT_LT(slid, 0.01f) << "moved while watched, if only on its first step";
}

INSTANTIATE_TEST_SUITE_P(OthersOnTheMap, StatueInACrowd, testing::Values(0, 10, 12, 20));

// The watchers' field of view and eyelids count: in the same crowd, a statue that
// nobody looks at still kills.
TEST_F(Statue, InACrowdItKillsWatchersThatDoNotLook) {
  struct Case {
    const char* what;
    float aside;
    bool eyesShut, kills;
  } cases[] = {{"eyes shut", 0, true, true},
               {"facing away", 180, false, true},
               {"turned 60 degrees aside", 60, false, true},
               {"turned 30 degrees aside", 30, false, false}};
  crowdElsewhere(20);
  std::vector<std::vector<Dclass*>> rings;
  std::vector<obx173*> statues;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const hv::Vec3 origin(float(i) * 1000, 0, 0);
    floor(100, origin);
    rings.push_back(staringRing(origin, cases[i].aside));
    statues.push_back(statue(origin));
  }
  std::vector<std::vector<hv::Ref<hv::SceneObject>>> alive;
  for (const auto& ring : rings) alive.push_back(refs(ring));
  for (int n = 0; n < 200; ++n) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Held there against the statue turning them round each frame.
      std::vector<Dclass*> left;
      for (size_t k = 0; k < rings[i].size(); ++k)
        if (!alive[i][k].empty()) left.push_back(rings[i][k]);
      turnAside(left, statues[i]->transform().position(), cases[i].aside);
      if (cases[i].eyesShut)
        for (Dclass* d : left) d->DClassConfigs.blinkingTimer = 10;
    }
    step();
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(deaths(alive[i]) > 0, cases[i].kills);
  }
}

TEST_F(Statue, SeenMeansTheMarkerAboveFour) {
  obx173* s = statue({0, 0, 0});
  for (auto [timer, seen] :
       {std::pair<int16_t, bool>{5, true}, {4, false}, {0, false}, {-5, false}, {60, true}}) {
    marker(*s).discoveredTimer = timer;
    EXPECT_EQ(s->seen(), seen) << timer;
  }
}

TEST_F(Statue, TurnsWatchersToFaceItAndFrightensThemUntilTheFirstBraveOne) {
  floor();
  // Created in this order, so the watchers come in this order: the walk stops at 90.
  const hv::Vec3 at[] = {{10, 0, 0}, {0, 0, 10}, {-10, 0, 0}};
  Dclass* subjects[] = {puppet(at[0], 50), puppet(at[1], 90), puppet(at[2], 30)};
  obx173* s = statue({0, 0, 0});
  holdSeen(*s);
  step(3);
  const hv::Vec3 me = s->transform().position();
  for (Dclass* d : subjects) {
    const hv::Vec3 toStatue = glm::normalize(
        hv::Vec3(me.x, 0, me.z) - hv::Vec3(d->transform().position().x, 0, d->transform().position().z));
    EXPECT_GT(glm::dot(d->transform().forward(), toStatue), 0.999f) << "turned to stare";
  }
  EXPECT_TRUE(fleesFrom(*subjects[0], me));
  EXPECT_FALSE(fleesFrom(*subjects[1], me));
  EXPECT_FALSE(fleesFrom(*subjects[2], me)) << "behind the brave one in the list";

  step(80);
  EXPECT_GT(flatDistance(subjects[0]->transform().position(), me), obx173::kFearDistance);
  EXPECT_LT(flatDistance(subjects[1]->transform().position(), me), 10.5f);
  EXPECT_LT(flatDistance(subjects[2]->transform().position(), me), 10.5f);
}

TEST_F(Statue, FearStopsAboveBraveryAndDistanceLimits) {
  struct Case {
    int16_t bravery;
    float distance;
    bool flees;
  } cases[] = {{77, 17, true}, {78, 10, false}, {0, 17.5f, false}, {0, 3, true}};
  // Each statue and its subject on a floor of their own, out of the others' reach.
  std::vector<std::pair<obx173*, Dclass*>> setups;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const hv::Vec3 origin(float(i) * 1000, 0, 0);
    floor(100, origin);
    Dclass* d = puppet(origin + hv::Vec3(30, 0, 0), cases[i].bravery);
    obx173* s = statue(origin);
    holdSeen(*s);
    setups.emplace_back(s, d);
  }
  step(3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto [s, d] = setups[i];
    const hv::Vec3 me = s->transform().position();
    d->transform().setPosition(me + hv::Vec3(cases[i].distance, 0, 0));
    d->agent()->setDestination(me + hv::Vec3(cases[i].distance, 0, 0));
  }
  step();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "bravery " << c.bravery << " at " << c.distance);
    auto [s, d] = setups[i];
    const hv::Vec3 me = s->transform().position();
    ASSERT_EQ(hv::math::distance(d->transform().position(), me), c.distance);
    EXPECT_EQ(fleesFrom(*d, me), c.flees);
  }
}

// With its own mind on, a subject the statue frightens must still get away: its own
// walking decision must not take the flight back on the next step.
TEST_F(Statue, FrightenedSubjectWithItsOwnDecisionsGetsAway) {
  floor();
  Dclass* d = person({0, 0, -10}, "Dclass");
  d->bravery = 45;  // neither attacks nor flees of its own accord
  hv::Ref<Dclass> subject(d);
  obx173* s = statue({0, 0, 0});
  // Held frozen throughout: a glance back at it would otherwise reset its marker to
  // the short sighting count and let it give chase.
  for (int i = 0; i < 100; ++i) {
    holdSeen(*s);
    step();
  }
  ASSERT_TRUE(subject) << "the statue is held frozen, so nobody dies";
  EXPECT_GT(flatDistance(d->transform().position(), s->transform().position()), obx173::kFearDistance);
}

TEST_F(Statue, EachStatueIsFrozenOnlyByLooksAtItself) {
  floor(400);
  // The subject stares at A; B comes from behind it, from too far to turn it round
  // within these steps.
  Dclass* d = watcher({0, 0, 0}, {0, 0, 10});
  d->DClassConfigs.blinkingTimer = 100;
  obx173* a = statue({0, 0, 10});
  obx173* b = statue({0, 0, -170});
  step();
  const hv::Vec3 aStart = a->transform().position(), bStart = b->transform().position();
  step(10);
  EXPECT_TRUE(a->seen());
  EXPECT_FALSE(b->seen());
  EXPECT_LT(flatDistance(a->transform().position(), aStart), 0.01f);
  EXPECT_GT(flatDistance(b->transform().position(), bStart), 5.f);
  EXPECT_EQ(b->_navMeshAgent->speed, obx173::kChaseSpeed);
  EXPECT_EQ(b->_people.get(), &d->sceneObject());
}

TEST_F(Statue, WandersAtItsSlowSpeedWithoutAVisibleTarget) {
  struct Case {
    const char* what;
    bool subject, wall;
  } cases[] = {{"nobody around", false, false}, {"a subject behind a wall", true, true}};
  std::vector<obx173*> statues;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const hv::Vec3 origin(float(i) * 1000, 0, 0);
    floor(120, origin);
    if (cases[i].wall) wall(origin + hv::Vec3(0, 10, 15), {60, 20, 2});
    if (cases[i].subject) puppet(origin + hv::Vec3(0, 0, 30), 90);
    obx173* s = statue(origin);
    s->murderconfigs.thinkingTimer = 30000;
    s->murderconfigs.PointOfInterests = origin + hv::Vec3(-30, 0, -20);
    statues.push_back(s);
  }
  step(3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    obx173* s = statues[i];
    EXPECT_TRUE(s->_people.empty());
    EXPECT_EQ(s->_navMeshAgent->speed, obx173::kWanderSpeed);
    EXPECT_EQ(s->murderconfigs.walking, 85);
    EXPECT_EQ(volume(*s), 1);
    EXPECT_LT(flatDistance(s->_navMeshAgent->destination(), s->murderconfigs.PointOfInterests), 0.5f);
  }
}

TEST_F(Statue, NoMovementLogicWhileItsAgentIsOffButSubjectsStillStare) {
  floor();
  Dclass* d = puppet({10, 0, 0}, 90);
  d->transform().setRotation(facing({1, 0, 0}));  // looking away
  obx173* s = statue({0, 0, 0});
  step(3);
  s->_navMeshAgent->setEnabled(false);  // lifted by the camera
  s->_navMeshAgent->speed = 50;
  step();
  EXPECT_EQ(s->_navMeshAgent->speed, 50) << "no movement logic ran";
  EXPECT_GT(glm::dot(d->transform().forward(), hv::Vec3(-1, 0, 0)), 0.999f) << "perception still ran";
}

// The scrape is heard only while the statue moves: whatever holds it still (a
// look, the camera carrying it, being switched off) silences it until it walks
// again.
TEST_F(Statue, ScrapeStopsWhileItIsCarriedOrFrozen) {
  struct Case {
    const char* what;
    void (*freeze)(obx173&);
    void (*release)(obx173&);
  } cases[] = {
      {"seen", [](obx173& s) { holdSeen(s); }, [](obx173& s) { marker(s).discoveredTimer = 0; }},
      // Picked up as the camera's drag does; put down, its agent comes back on.
      {"carried", [](obx173& s) { s.sceneObject().getComponent<NavAgentGroundCheck>()->DisableNavmesh(); },
       [](obx173& s) { s._navMeshAgent->setEnabled(true); }},
      {"switched off", [](obx173& s) { s.setEnabled(false); }, [](obx173& s) { s.setEnabled(true); }},
  };
  auto originOf = [](size_t i) { return hv::Vec3(float(i) * 1000, 0, 0); };
  for (size_t i = 0; i < std::size(cases); ++i) floor(200, originOf(i));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const hv::Vec3 origin = originOf(i);
    obx173* s = statue(origin);
    s->murderconfigs.thinkingTimer = 30000;
    s->murderconfigs.PointOfInterests = origin + hv::Vec3(80, 0, 0);
    step(3);
    ASSERT_EQ(volume(*s), 1) << "wandering";
    c.freeze(*s);
    for (int k = 0; k < 8; ++k) {
      step();
      ASSERT_EQ(volume(*s), 0) << "step " << k;
      ASSERT_TRUE(s->_moveSound->isPlaying()) << "the loop runs on, silent";
    }
    c.release(*s);
    int back = -1;
    for (int k = 0; k < 30 && back < 0; ++k) {
      step();
      if (volume(*s) == 1) back = k;
    }
    EXPECT_GE(back, 0) << "heard again once it walks";
    hv::destroy(&s->sceneObject());
  }
}

TEST_F(Statue, BreaksIntoFallingRubbleWhenKilled) {
  floor();
  obx173* s = statue({0, 0, 0});
  step(3);
  hv::Ref<obx173> statueRef(s);
  s->murderconfigs.KillForm(false);
  step();
  ASSERT_FALSE(statueRef) << "the statue is gone once its death is taken";
  std::vector<hv::Rigidbody*> pieces;
  hv::SceneObject* rubble = world.findByName("OBX-173 rubble");
  ASSERT_NE(rubble, nullptr);
  for (hv::Rigidbody* b : rubble->getComponentsInChildren<hv::Rigidbody>()) pieces.push_back(b);
  ASSERT_GE(pieces.size(), 5u);
  float highest = 0;
  for (hv::Rigidbody* b : pieces) highest = std::max(highest, b->transform().position().y);
  step(150);
  float highestAfter = 0;
  for (hv::Rigidbody* b : pieces) {
    const hv::Vec3 p = b->transform().position();
    EXPECT_GT(p.y, -0.5f) << b->sceneObject().name() << " fell through the floor";
    highestAfter = std::max(highestAfter, p.y);
  }
  EXPECT_LT(highestAfter, highest - 3) << "the pile collapsed";
}

}  // namespace
