// Skill records: use and reload on the virtual clock, the owner going away
// during a reload, and the thread-safe callback list.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "game/skills/obx_skill_node.h"

using namespace Halvane;

namespace {
struct Skills : ::testing::Test {
  hv::World world;
  // One frame of 10 ms of unscaled time.
  void advanceMs(int ms) {
    // Integer division drops a remainder, so pass multiples of 10: 250 runs 25 frames.
    for (int i = 0; i < ms / 10; ++i) world.frame(10'000'000);
  }
};
}  // namespace

TEST_F(Skills, PressesWithinTheReloadFireOnceAndALaterPressFiresAgain) {
  auto skill = std::make_shared<OBXSkillNode>("Dash", 250);
  EXPECT_EQ(skill->name, "Dash");
  EXPECT_FALSE(skill->isReload);
  int fired = 0;
  skill->isUsedSkill += [&] { ++fired; };
  EXPECT_TRUE(skill->UseSkill());
  EXPECT_TRUE(skill->isReload);
  advanceMs(100);
  // A press during the reload still returns true but does not run the handlers, so the count stays
  // at 1.
  EXPECT_TRUE(skill->UseSkill());
  EXPECT_EQ(fired, 1);
  advanceMs(130);
  EXPECT_TRUE(skill->isReload) << "230 ms of 250";
  advanceMs(40);
  EXPECT_FALSE(skill->isReload);
  skill->UseSkill();
  EXPECT_EQ(fired, 2);
}

TEST_F(Skills, ReloadFinishesAfterTheOwnerIsGone) {
  // A weak pointer watches without owning, so once the block below ends only the pending reload
  // can hold the record.
  std::weak_ptr<OBXSkillNode> watch;
  {
    auto skill = std::make_shared<OBXSkillNode>("Wave", 100);
    watch = skill;
    skill->UseSkill();
  }
  ASSERT_FALSE(watch.expired()) << "the pending reload keeps the record";
  // The pointer from lock lives only for this statement, so it does not delay the release checked
  // below.
  EXPECT_TRUE(watch.lock()->isReload);
  advanceMs(150);
  EXPECT_TRUE(watch.expired()) << "and lets it go once done";
}

TEST_F(Skills, RecordNotHeldBySharedPointerRefusesToReload) {
  hv::LogCapture log;
  // A record on the stack has no shared owner for a reload to hold; the use still runs its
  // handlers, then one error is logged.
  OBXSkillNode plain("Run", 250);
  int fired = 0;
  plain.isUsedSkill += [&] { ++fired; };
  plain.UseSkill();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(log.errors().size(), 1u);
  advanceMs(300);  // nothing may touch the record from a routine
}

TEST(SkillEvent, StartsWithOneSharedNoopAndRunsHandlersInOrder) {
  OBXSkillNode a("A", 1), b("B", 1);
  // The size counts the noop too, so a list without added handlers reports 1.
  EXPECT_EQ(a.isUsedSkill.size(), 1u);
  a.isUsedSkill.invoke();  // never empty: safe without an owner
  std::vector<int> order;
  auto first = a.isUsedSkill.add([&] { order.push_back(1); });
  a.isUsedSkill.add([&] { order.push_back(2); });
  a.isUsedSkill.invoke();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(a.isUsedSkill.remove(first));
  EXPECT_FALSE(a.isUsedSkill.remove(first));
  order.clear();
  a.isUsedSkill.invoke();
  EXPECT_EQ(order, (std::vector<int>{2}));
  EXPECT_EQ(b.isUsedSkill.size(), 1u);
  EXPECT_EQ(OnUseSkillEvent::sharedNoop().use_count() >= 3, true) << "one noop shared by every record";
}

TEST(SkillEvent, AddAndRemoveFromManyThreadsLoseNothing) {
  OBXSkillNode node("Noise wave", 5500);
  constexpr int kThreads = 8, kEach = 200;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  // One list per thread, sized before the threads start, so each thread pushes to its own without
  // a lock.
  std::vector<std::vector<OnUseSkillEvent::HandlerPtr>> kept(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto h = node.isUsedSkill.add([&] { calls.fetch_add(1); });
        if (i % 2)
          node.isUsedSkill.remove(h);
        else
          kept[static_cast<size_t>(t)].push_back(h);
        node.isUsedSkill.invoke();
      }
    });
  for (auto& th : threads) th.join();
  // Each thread keeps the 100 handlers of its even rounds, so 8 threads leave 800, plus the noop:
  // 801.
  EXPECT_EQ(node.isUsedSkill.size(), 1u + kThreads * kEach / 2);
  // Invokes during the run reach a varying number of handlers, so the count restarts once the
  // threads have joined.
  calls = 0;
  node.isUsedSkill.invoke();
  EXPECT_EQ(calls.load(), kThreads * kEach / 2);
}
