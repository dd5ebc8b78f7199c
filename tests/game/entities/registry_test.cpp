// The round-robin registry that rations the costly queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities_fixture.h"
#include "game/entities/consistent_obj_container.h"

using namespace Halvane;
using entities_test::EntitiesFixture;

namespace {
// Who has the turn after each object called Circulate once, in `callOrder`.
std::string turns(ConsistentObjContainer& c, const std::vector<hv::SceneObject*>& objs,
                  const std::vector<int>& callOrder, int steps) {
  std::string out;
  for (int s = 0; s < steps; ++s) {
    // Every call of the step is made before anyone is asked, so the letters added show who holds
    // the turn once the step is over.
    for (int i : callOrder) c.Circulate(objs[static_cast<size_t>(i)]);
    // All objects are asked, not just until one says yes: two holders at once would add two
    // letters and no holder none, so the string's length checks that there is exactly one.
    for (hv::SceneObject* o : objs)
      if (c.isMyID(o)) out += o->name();
  }
  return out;
}
}  // namespace

TEST_F(EntitiesFixture, RegistryGivesOneTurnPerStepWhateverTheCallOrder) {
  hv::SceneObject* a = object("A", {});
  hv::SceneObject* b = object("B", {});
  hv::SceneObject* c = object("C", {});
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2}, {2, 1, 0}, {1, 0, 2}}) {
    ConsistentObjContainer reg;
    reg.AddToList(a);
    reg.AddToList(b);
    reg.AddToList(c);
    // The turn starts at index 0 and moves before the first letter is taken, hence B first; seven
    // steps end at 7 mod 3 = 1, B again.
    EXPECT_EQ(turns(reg, {a, b, c}, order, 7), "BCABCAB");
  }
  ConsistentObjContainer one;
  one.AddToList(a);
  // With one entry the index goes from 0 to 1 and wraps to 0 within the same call.
  EXPECT_EQ(turns(one, {a}, {0}, 4), "AAAA") << "a single object has every turn";
}

TEST_F(EntitiesFixture, RegistryDropsOneDestroyedEntryPerCallAndPassesTheTurn) {
  hv::SceneObject* a = object("A", {});
  hv::SceneObject* b = object("B", {});
  hv::SceneObject* c = object("C", {});
  ConsistentObjContainer reg;
  for (auto* o : {a, b, c}) reg.AddToList(o);
  reg.AddToList(nullptr);
  EXPECT_EQ(reg.list.size(), 3u) << "empty objects are not added";
  reg.Circulate(a);
  ASSERT_TRUE(reg.isMyID(b));
  // Taken while b lives, so that the same handle can be asked again after the destruction below.
  const hv::Ref<hv::SceneObject> byHandle(b);
  EXPECT_TRUE(reg.isMyID(byHandle));
  EXPECT_FALSE(reg.isMyID(hv::Ref<hv::SceneObject>(a)));
  EXPECT_FALSE(reg.isMyID(hv::Ref<hv::SceneObject>()));
  hv::destroy(b);
  EXPECT_FALSE(reg.isMyID(byHandle)) << "a destroyed entry has no turn, asked by handle either";
  reg.Circulate(a);  // removes b; the turn index moved on to 2, now out of range
  EXPECT_EQ(reg.list.size(), 2u);
  EXPECT_FALSE(reg.isMyID(a));
  EXPECT_FALSE(reg.isMyID(c));
  reg.Circulate(a);
  EXPECT_TRUE(reg.isMyID(a)) << "the turn wraps once the index is out of range";
  // The list is now a, c, so index 1 means c.
  reg.Circulate(a);
  EXPECT_TRUE(reg.isMyID(c));

  // Two destroyed entries go one per call.
  hv::destroy(a);
  hv::destroy(c);
  // Clearing out does not depend on who calls: even a null caller removes one dead entry.
  reg.Circulate(nullptr);
  EXPECT_EQ(reg.list.size(), 1u);
  reg.Circulate(nullptr);
  EXPECT_TRUE(reg.list.empty());
  // A call on an empty list must do nothing.
  reg.Circulate(nullptr);
  EXPECT_FALSE(reg.isMyID(a));
}

TEST_F(EntitiesFixture, RegistryOnlyTheFirstEntryAdvances) {
  hv::SceneObject* a = object("A", {});
  hv::SceneObject* b = object("B", {});
  ConsistentObjContainer reg;
  reg.AddToList(a);
  reg.AddToList(b);
  // b sits at index 1, so its calls leave the index at 0, which is a's.
  for (int i = 0; i < 5; ++i) reg.Circulate(b);
  EXPECT_TRUE(reg.isMyID(a)) << "calls by other entries do not move the turn";
  // An index past both entries gives nobody the turn, and the lookup must not read beyond the
  // list.
  reg.ID = 99;
  EXPECT_FALSE(reg.isMyID(a));
  EXPECT_FALSE(reg.isMyID(nullptr));
}

TEST_F(EntitiesFixture, LargeRegistryDropsTheFirstDestroyedEntryEachCall) {
  std::vector<hv::SceneObject*> objs;
  ConsistentObjContainer reg;
  for (int i = 0; i < 100; ++i) {
    objs.push_back(object("P" + std::to_string(i), {}));
    reg.AddToList(objs.back());
  }
  for (int i = 0; i < 100; ++i) reg.Circulate(objs[static_cast<size_t>(i)]);  // nothing to drop
  EXPECT_EQ(reg.list.size(), 100u);
  // Destroyed out of order on purpose: removal goes by place in the list, so P3 leaves first, then
  // P50, then P99.
  for (int i : {99, 3, 50}) hv::destroy(objs[static_cast<size_t>(i)]);
  // P10 is not the first entry, so these calls only clear out and leave the turn alone.
  reg.Circulate(objs[10]);
  ASSERT_EQ(reg.list.size(), 99u);
  EXPECT_EQ(reg.list[3].get(), objs[4]) << "the first destroyed entry goes first";
  EXPECT_TRUE(reg.list[49].empty()) << "P50 waits for the next call";
  reg.Circulate(objs[10]);
  ASSERT_EQ(reg.list.size(), 98u);
  // P50 left index 49 and P51 moved down into it; P3 had already shifted both by one.
  EXPECT_EQ(reg.list[49].get(), objs[51]);
  // Something dies before the place the last search stopped: it is found first.
  hv::destroy(objs[0]);
  reg.Circulate(objs[10]);
  ASSERT_EQ(reg.list.size(), 97u);
  EXPECT_EQ(reg.list[0].get(), objs[1]);
  EXPECT_TRUE(reg.list.back().empty()) << "P99 is still there, one removal per call";
  reg.Circulate(objs[10]);
  // Four were destroyed and four calls made since: 100 - 4 = 96.
  EXPECT_EQ(reg.list.size(), 96u);
  for (const auto& r : reg.list) EXPECT_FALSE(r.empty());
  EXPECT_EQ(reg.list.back().get(), objs[98]) << "the living keep their order";
}
