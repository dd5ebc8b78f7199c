// The heartbeat of the records: counters, blinking, thinking, burning, and the
// two kinds' defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/random.h"
#include "entities_fixture.h"
#include "game/entities/alive_form.h"
#include "game/entities/interesting_objects.h"

using namespace Halvane;
using entities_test::CountingMan;

// Beats the person and murder records by hand, without a scene object to own them. The timer cases
// set fields on a fresh record, call CirclingHeart and read the fields back, while the point cases
// call IsThinked directly to sample what a thought draws. A beat lowers the timers and calls the
// virtual IsThinked once the thinking timer is no longer positive. The random generator and the
// two point lists are shared by all records, so a case that depends on draws seeds before it
// builds its record, and a case that fills the lists holds a World.
TEST(Heartbeat, ThinkingTimerCountsDownByThreeAndWrapsIn16Bits) {
  struct Case {
    int16_t before;
    int16_t after;
    bool thinks;
  } cases[] = {
      {3, 0, true},           {4, 1, false},
      {1, -2, true},          {-32768, 32765, false},  // wraps past the bottom of the 16-bit range
      {-32766, 32767, false}, {-32765, -32768, true},
  };
  for (const Case& c : cases) {
    CountingMan m;
    // -32768 - 3 wraps to 32765, which is positive, so no thought comes; -32765 - 3 is exactly
    // -32768 and does think. The timer still reads 0 or -2 after a thought because the counting
    // subclass draws no new one.
    m.thinkingTimer = c.before;
    m.CirclingHeart();
    EXPECT_EQ(m.thinkingTimer, c.after) << c.before;
    EXPECT_EQ(m.thinks, c.thinks ? 1 : 0) << c.before << ": the subclass's IsThinked runs";
  }
}

TEST(Heartbeat, BlinkAndCountdowns) {
  struct Case {
    int16_t blink, blinkAfter;
    int16_t stan, stanAfter;
    int16_t scared, scaredAfter;
  } cases[] = {
      {0, 100, 2, 1, 1, 0},     {100, 99, 0, 0, 0, 0},  {1, 0, -5, -5, -1, -1},
      {101, 101, 1, 0, 30, 29}, {999, 999, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CountingMan m;
    // Far enough from 0 that the beat, which leaves 997, brings no thought to disturb the other
    // fields.
    m.thinkingTimer = 1000;
    // Only values from 0 to 100 take part in the cycle: 0 restarts at 100, while 101 and 999 stay
    // put. The other two timers fall only while above 0, so -5 and -1 are left as they are.
    m.blinkingTimer = c.blink;
    m.stanTime = c.stan;
    m.scaredTimer = c.scared;
    m.CirclingHeart();
    EXPECT_EQ(m.blinkingTimer, c.blinkAfter) << c.blink;
    EXPECT_EQ(m.stanTime, c.stanAfter) << c.stan;
    EXPECT_EQ(m.scaredTimer, c.scaredAfter) << c.scared;
  }
}

TEST(Heartbeat, BlinkCycleIs101BeatsWithEyesClosedFor26) {
  CountingMan m;
  // 101 beats take off 303, so the timer stays positive and no thought falls inside the measured
  // cycle.
  m.thinkingTimer = 32767;
  m.blinkingTimer = 100;
  int closed = 0;
  std::vector<int16_t> seen;
  for (int i = 0; i < 101; ++i) {
    m.CirclingHeart();
    seen.push_back(m.blinkingTimer);
    if (!m.eyesOpen()) ++closed;
  }
  EXPECT_EQ(seen.back(), 100) << "back to the start after 101 beats";
  EXPECT_EQ(closed, 26) << "shut from 25 down to 0";
  // The start value turns up once, on the last beat, so the run holds one whole cycle.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), int16_t{100}), 1);
}

TEST(Heartbeat, MurderIgnoresStunFearAndHeat) {
  struct CountingMurder : Murder {
    int thinks = 0;
    void IsThinked() override { ++thinks; }
  } m;
  m.thinkingTimer = 3;
  m.stanTime = 5;
  m.scaredTimer = 5;
  // On a Man, heat takes 25 more off the timer and forces walking to 100. Here 3 has to become
  // exactly 0 and walking has to stay 7.
  m.properties.heatLevel = 10;
  m.walking = 7;
  m.CirclingHeart();
  EXPECT_EQ(m.thinks, 1);
  EXPECT_EQ(m.thinkingTimer, 0) << "no extra 25 for heat";
  EXPECT_EQ(m.stanTime, 5);
  EXPECT_EQ(m.scaredTimer, 5);
  EXPECT_EQ(m.walking, 7);
  EXPECT_EQ(m.blinkingTimer, 999);
}

TEST(Heartbeat, BurningManAlwaysWantsToWalkAndRethinksQuickly) {
  // The constructor of Man draws its tick rate and timers, so the seed has to come first.
  hv::Random::seed(7);
  Man m;
  m.properties.heatLevel = 1;
  m.thinkingTimer = 3;
  int thinks = 0;
  m.IsThinking += [&] { ++thinks; };
  m.CirclingHeart();
  EXPECT_EQ(thinks, 1);
  EXPECT_EQ(m.walking, 100) << "burning overrides what thinking drew";
  // The beat thinks first, which redraws the timer from a fifth of the rate up to the rate, and
  // then takes 25 off for heat. With a rate of 256 that leaves 26 to 230.
  EXPECT_LT(m.thinkingTimer, m.ThinkingTickrate - 25 + 1);
  EXPECT_GE(m.thinkingTimer, m.ThinkingTickrate / 5 - 25);

  // Over a long run a burning person thinks about every 28 beats.
  for (int i = 0; i < 2000; ++i) m.CirclingHeart();
  EXPECT_EQ(m.walking, 100);
  EXPECT_GE(thinks, 2000 / 28) << "a person who does not burn thinks about every 80 beats";
}

TEST(Heartbeat, ThinkingDrawsWalkTimerAndAPointOfEitherList) {
  hv::World world;  // which puts the point lists back as it goes
  InterestingObjects::StaticPoints = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  InterestingObjects::NonStaticPoints = {{0, 0, 10}, {0, 0, 20}};
  std::vector<hv::Vec3> all = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {0, 0, 10}, {0, 0, 20}};
  hv::Random::seed(3);
  Man m;  // no owner: thinks from the origin
  bool walkedAbove34 = false, stayed = false;
  std::vector<int> hits(all.size(), 0);
  for (int i = 0; i < 400; ++i) {
    m.IsThinked();
    ASSERT_GE(m.walking, 0);
    ASSERT_LT(m.walking, 50);
    ASSERT_GE(m.thinkingTimer, m.ThinkingTickrate / 5);
    ASSERT_LT(m.thinkingTimer, m.ThinkingTickrate);
    auto it = std::find(all.begin(), all.end(), m.PointOfInterests);
    // Stops the test before an unknown point could index past the end of hits. The five points are
    // all different, so each find names one slot.
    ASSERT_NE(it, all.end());
    hits[static_cast<size_t>(it - all.begin())]++;
    (m.walking > 34 ? walkedAbove34 : stayed) = true;
  }
  EXPECT_TRUE(walkedAbove34 && stayed);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_GT(hits[i], 0) << "point " << i << " never picked";
  // The nearest points of both lists are picked by the search as well as at random.
  EXPECT_GT(hits[0], hits[2]);
  EXPECT_GT(hits[3], hits[4]);
}

// The origin is never a point to go to: not from the slots no marker filled, nor
// from a search stopped by a point within reach before it saw any other.
TEST(Heartbeat, ThinkingNeverPicksTheOrigin) {
  hv::World world;  // which puts the point lists back as it goes
  struct Case {
    const char* what;
    std::vector<hv::Vec3> fixed, movable;
  } cases[] = {
      {"unfilled slots", std::vector<hv::Vec3>(64, hv::Vec3(0, 0, 0)), {{0, 0, 20}}},
      {"a first point within reach", {{1, 0, 0}, {20, 0, 0}}, {{0, 1.5f, 0}, {0, 0, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InterestingObjects::StaticPoints = c.fixed;
    InterestingObjects::NonStaticPoints = c.movable;
    hv::Random::seed(5);
    Man m;  // no owner: thinks from the origin
    // Differs from the origin and from every listed point, so a kept point can be told from a
    // drawn one.
    m.PointOfInterests = {5, 0, 5};
    int origins = 0, kept = 0;
    for (int i = 0; i < 400; ++i) {
      const hv::Vec3 before = m.PointOfInterests;
      m.IsThinked();
      if (m.PointOfInterests == hv::Vec3(0, 0, 0)) ++origins;
      // Also counts a draw that lands on the point already held.
      if (m.PointOfInterests == before) ++kept;
    }
    EXPECT_EQ(origins, 0);
    EXPECT_GT(kept, 0) << "draws of the origin keep the point";
  }
}

TEST(Heartbeat, KindsDefaultsAndSeededDraws) {
  Murder z;
  EXPECT_TRUE(z.agressive);
  EXPECT_EQ(z.properties.armor, 32767);
  EXPECT_EQ(z.properties.health, 100);
  EXPECT_EQ(z.attentiviness, 120);
  EXPECT_EQ(z.blinkingTimer, 999);
  EXPECT_EQ(z.ThinkingTickrate, 1024);

  for (uint64_t seed = 0; seed < 50; ++seed) {
    hv::Random::seed(seed);
    Man a;
    // Building the first record used up draws, so the generator goes back to the same seed before
    // the second.
    hv::Random::seed(seed);
    Man b;
    EXPECT_FALSE(a.agressive);
    EXPECT_EQ(a.properties.armor, 2);
    EXPECT_GE(a.attentiviness, 75);
    EXPECT_LT(a.attentiviness, 95);
    EXPECT_GE(a.blinkingTimer, 5);
    EXPECT_LT(a.blinkingTimer, 100);
    EXPECT_GE(a.ThinkingTickrate, 256);
    EXPECT_LT(a.ThinkingTickrate, 512);
    EXPECT_EQ(a.attentiviness, b.attentiviness);
    EXPECT_EQ(a.blinkingTimer, b.blinkingTimer);
    EXPECT_EQ(a.ThinkingTickrate, b.ThinkingTickrate);
  }
}

TEST(Heartbeat, CopiedRecordThinksForItselfAndKeepsItsOwnHandlers) {
  CountingMan a;
  int ownerCalls = 0;
  a.IsDamaged += [&] { ++ownerCalls; };
  a.thinkingTimer = 3;
  a.properties.health = 42;
  CountingMan b;
  // Assignment carries the fields over but leaves the handlers behind, as those act for the owner
  // of the source record.
  b = a;
  EXPECT_EQ(b.properties.health, 42);
  EXPECT_EQ(b.thinkingTimer, 3);
  b.SetDamage(0, false);
  EXPECT_EQ(ownerCalls, 0) << "a's handlers are not b's";
  // The copied timer of 3 reaches 0 on this beat, so the copy thinks while the source, never
  // beaten, keeps its count at 0.
  b.CirclingHeart();
  EXPECT_EQ(b.thinks, 1);
  EXPECT_EQ(a.thinks, 0);
}
