// Routines, delayed calls, clocks and system timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/core/scheduler.h"
#include "engine/core/timer.h"
#include "engine/core/world.h"

namespace {

using hv::Component;
using hv::Routine;
using hv::SceneObject;
using hv::Task;
using hv::World;

// Frame lengths are given in nanoseconds, so this is one millisecond.
constexpr int64_t kMs = 1'000'000;

struct Owner : Component {
  std::vector<std::string> log;
};

// The arguments are copied into the coroutine's frame and so outlive the call, but self is a bare
// pointer. Binding the routine to its owner with startRoutine is what keeps it from resuming after
// the owner is gone.
Task waitThenNote(Owner* self, int64_t ms, std::string what) {
  co_await hv::waitMs(ms);
  self->log.push_back(what);
}

TEST(Routines, WaitMsResumesOnceTheVirtualTimeHasPassed) {
  World world;
  auto* o = world.createObject("O")->addComponent<Owner>();
  o->startRoutine(waitThenNote(o, 150, "done"));
  world.frame(50 * kMs);
  world.frame(50 * kMs);
  EXPECT_TRUE(o->log.empty()) << "100 ms of 150";
  world.frame(50 * kMs);
  EXPECT_EQ(o->log, std::vector<std::string>{"done"}) << "exactly 150 ms";
}

TEST(Routines, MillisecondWaitsIgnoreTheTimeScaleButSecondWaitsDoNot) {
  World world;
  auto* o = world.createObject("O")->addComponent<Owner>();
  // At scale 0 game time stands still. Five frames of 25 ms pass the 100 ms real wait, while the
  // 0.05 s game wait makes no progress until the scale is 1 again, and then needs two frames.
  hv::Time::setTimeScale(0);
  o->startRoutine(waitThenNote(o, 100, "real"));
  // The lambda captures nothing and takes its owner as a parameter. Parameters live in the
  // coroutine's frame, whereas captures would stay in the temporary lambda and dangle after the
  // first wait.
  o->startRoutine([](Owner* self) -> Task {
    co_await hv::waitSeconds(0.05);
    self->log.push_back("game");
  }(o));
  for (int i = 0; i < 5; ++i) world.frame(25 * kMs);
  EXPECT_EQ(o->log, std::vector<std::string>{"real"});
  hv::Time::setTimeScale(1);
  world.frame(25 * kMs);
  world.frame(25 * kMs);
  EXPECT_EQ(o->log, (std::vector<std::string>{"real", "game"}));
}

TEST(Routines, EveryWaitResumesAtItsPhase) {
  struct Phases : Component {
    std::vector<std::string>* log;
    void fixedUpdate() override { log->push_back("fixed"); }
    void update() override { log->push_back("update"); }
    void lateUpdate() override { log->push_back("late"); }
  };
  World world;
  std::vector<std::string> log;
  auto* p = world.createObject("P")->addComponent<Phases>();
  p->log = &log;
  // Runs one frame beforehand and drops its lines, so the frames compared below start with the
  // component already running.
  world.frame(20 * kMs);
  log.clear();
  p->startRoutine([](std::vector<std::string>* l) -> Task {
    co_await hv::nextFrame();
    l->push_back("frame");
    co_await hv::nextPhysicsStep();
    l->push_back("physics");
    co_await hv::endOfFrame();
    l->push_back("end");
    co_await hv::waitMs(0);
    l->push_back("ms0");
  }(&log));
  EXPECT_TRUE(log.empty()) << "a wait always yields";
  // Frames of 20 ms match the physics step, so each holds exactly one fixedUpdate. That makes the
  // expected order below exact.
  world.frame(20 * kMs);
  world.frame(20 * kMs);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "fixed", "update", "frame", "late",           // frame 1
                     "fixed", "physics", "update", "late", "end",  // frame 2
                 }));
  // The zero wait was begun at the end of frame 2, so it resumes in frame 3, between update and
  // lateUpdate.
  world.frame(20 * kMs);
  EXPECT_EQ(log.back(), "late");
  EXPECT_EQ(log[log.size() - 2], "ms0");
}

TEST(Routines, ABoundRoutineEndsQuietlyWhenItsOwnerIsDestroyed) {
  World world;
  // The counters are shared with the routine, so they can still be read after its frame has been
  // freed.
  auto resumed = std::make_shared<int>(0);
  auto destroyedLocals = std::make_shared<int>(0);
  struct Guard {
    std::shared_ptr<int> n;
    ~Guard() { ++*n; }
  };
  SceneObject* obj = world.createObject("O");
  auto* o = obj->addComponent<Owner>();
  Routine r = o->startRoutine([](std::shared_ptr<int> res, std::shared_ptr<int> dl) -> Task {
    // The loop never ends by itself, so this guard's destructor runs only when the suspended frame
    // is destroyed; that is how the test sees the frame being freed.
    Guard g{dl};
    for (;;) {
      co_await hv::nextFrame();
      ++*res;
    }
  }(resumed, destroyedLocals));
  world.frame(10 * kMs);
  EXPECT_EQ(*resumed, 1);
  world.destroy(obj);
  world.frame(10 * kMs);
  EXPECT_EQ(*resumed, 1) << "never resumed after its owner is gone";
  EXPECT_EQ(*destroyedLocals, 1) << "its frame is freed";
  EXPECT_TRUE(r.done());
  EXPECT_EQ(world.scheduler().waitingRoutines(), 0u);
}

TEST(Routines, ADetachedRoutineOutlivesTheObjectThatStartedIt) {
  World world;
  auto flag = std::make_shared<bool>(false);
  SceneObject* obj = world.createObject("O");
  obj->addComponent<Owner>();
  hv::startDetached([](std::shared_ptr<bool> f) -> Task {
    co_await hv::waitMs(30);
    *f = true;
  }(flag));
  world.destroy(obj);
  // Four frames of 10 ms carry the clock past the 30 ms wait, long after the object was destroyed.
  for (int i = 0; i < 4; ++i) world.frame(10 * kMs);
  EXPECT_TRUE(*flag);
}

TEST(Routines, StopEndsARoutineAndChildRoutinesRunToTheirEnd) {
  World world;
  auto* o = world.createObject("O")->addComponent<Owner>();
  auto child = [](Owner* self) -> Task {
    co_await hv::nextFrame();
    self->log.push_back("child");
  };
  // The child lambda is passed by value, so a copy lives in the parent's frame for as long as the
  // parent waits on it.
  Routine parent = o->startRoutine([](Owner* self, decltype(child) c) -> Task {
    // Awaiting a task runs it to its end before the parent goes on. The parent continues in the
    // frame in which the child finishes, so one frame gives both lines.
    co_await c(self);
    self->log.push_back("after child");
    co_await hv::waitMs(1000);
    self->log.push_back("never");
  }(o, child));
  world.frame(10 * kMs);
  EXPECT_EQ(o->log, (std::vector<std::string>{"child", "after child"}));
  parent.stop();
  EXPECT_TRUE(parent.done());
  // Two seconds go by, twice the wait the parent was stopped in, so a routine still alive would
  // have logged "never".
  for (int i = 0; i < 200; ++i) world.frame(10 * kMs);
  EXPECT_EQ(o->log.size(), 2u);
}

TEST(Routines, AnExceptionEndsOnlyItsRoutineWithOneErrorLine) {
  World world;
  hv::LogCapture log;
  auto* o = world.createObject("O")->addComponent<Owner>();
  auto failing = []() -> Task {
    co_await hv::nextFrame();
    throw std::runtime_error("lost the target");
  };
  // The same task is started twice. Here nothing catches its exception, so the routine ends and
  // gives the one error line; the copy awaited below is caught by its parent and gives none.
  Routine bad = o->startRoutine(failing());
  o->startRoutine(waitThenNote(o, 20, "other"));
  // A parent can catch what its child threw.
  o->startRoutine([](Owner* self, decltype(failing) f) -> Task {
    try {
      co_await f();
    } catch (const std::runtime_error& e) {
      self->log.push_back(std::string("caught ") + e.what());
    }
  }(o, failing));
  for (int i = 0; i < 3; ++i) world.frame(10 * kMs);
  EXPECT_TRUE(bad.done());
  // The exception is thrown in the first frame and the other routine's 20 ms are up in the second,
  // which fixes the order.
  EXPECT_EQ(o->log, (std::vector<std::string>{"caught lost the target", "other"}));
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("lost the target"), std::string::npos);
}

TEST(Routines, StoppingItselfFromInsideIsSafe) {
  World world;
  auto* o = world.createObject("O")->addComponent<Owner>();
  o->startRoutine([](Owner* self) -> Task {
    co_await hv::nextFrame();
    // The routine being stopped is the one running, so its frame cannot be freed under it. It goes
    // on to its next wait and is not resumed from there.
    self->stopAllRoutines();
    self->log.push_back("still running to the next wait");
    co_await hv::nextFrame();
    self->log.push_back("never");
  }(o));
  for (int i = 0; i < 3; ++i) world.frame(10 * kMs);
  EXPECT_EQ(o->log, std::vector<std::string>{"still running to the next wait"});
}

TEST(Invokes, DelayedCallsRunOnGameTimeAndDieWithTheirComponent) {
  World world;
  SceneObject* a = world.createObject("A");
  auto* o = a->addComponent<Owner>();
  auto* other = world.createObject("B")->addComponent<Owner>();
  o->invokeAfter(0.05f, [o] { o->log.push_back("a"); });
  // The call belongs to other but writes to o's log, so the test can still look for "b" after
  // other is gone.
  other->invokeAfter(0.05f, [o] { o->log.push_back("b"); });
  other->invokeAfter(0.02f, [other] { other->log.push_back("early"); });
  // 40 ms is past the 0.02 s call and short of the two at 0.05 s. The next frame, after the
  // destroy, reaches 60 ms.
  world.frame(40 * kMs);
  EXPECT_TRUE(o->log.empty());
  EXPECT_EQ(other->log, std::vector<std::string>{"early"});
  world.destroy(&other->sceneObject());
  world.frame(20 * kMs);
  EXPECT_EQ(o->log, std::vector<std::string>{"a"}) << "b's owner was destroyed first";
}

class Named : public Component {
  HV_CLASS(Named, Component)
 public:
  int calls = 0;
  std::vector<std::string> said;
  float sum = 0;
  void UntieMeyhod() { ++calls; }
  void Say(std::string text) { said.push_back(text); }
  void Add(float v) { sum += v; }
  // These strings are the keys that callMethod and invoke look up.
  static void reflect(hv::ClassBuilder<Named>& c) {
    c.method("UntieMeyhod", &Named::UntieMeyhod).method("Say", &Named::Say).method("Add", &Named::Add);
  }
};

TEST(Invokes, MethodsByName) {
  World world;
  hv::LogCapture log;
  auto* n = world.createObject("N")->addComponent<Named>();
  EXPECT_TRUE(n->callMethod("UntieMeyhod"));
  // A true result here means the call is scheduled. It runs after 0.1 s of game time, within the
  // six frames of 20 ms below, and brings calls to 2.
  EXPECT_TRUE(n->invoke("UntieMeyhod", 0.1f));
  EXPECT_FALSE(n->callMethod("NoSuchMethod"));
  EXPECT_EQ(log.errors().size(), 1u);
  for (int i = 0; i < 6; ++i) world.frame(20 * kMs);
  EXPECT_EQ(n->calls, 2);
  // Arguments, as animation events give them: converted between numbers, "" when missing.
  EXPECT_TRUE(n->callMethod("Say", hv::MethodArg{std::string("Hello")}));
  EXPECT_TRUE(n->callMethod("Say"));
  // The integer 2 becomes 2.0 for the float parameter, and with 0.5 the sum is 2.5.
  EXPECT_TRUE(n->callMethod("Add", hv::MethodArg{2}));
  EXPECT_TRUE(n->callMethod("Add", hv::MethodArg{0.5f}));
  // An argument given to a method that takes none is ignored and the call still runs.
  EXPECT_TRUE(n->callMethod("UntieMeyhod", hv::MethodArg{7}));
  EXPECT_EQ(n->said, (std::vector<std::string>{"Hello", ""}));
  EXPECT_FLOAT_EQ(n->sum, 2.5f);
  EXPECT_EQ(n->calls, 3);
}

TEST(Clock, VirtualClockAndPhysicsAccumulator) {
  World world;
  world.useVirtualClock(60);
  for (int i = 0; i < 60; ++i) world.frame();
  // A sixtieth of a second is 16666666.67 ns. Sixty frames cut to whole nanoseconds would stop 40
  // ns short, so the clock must carry the remainder.
  EXPECT_EQ(world.time().unscaledNs, 1'000'000'000) << "60 frames at 60 fps are one second, no drift";
  EXPECT_EQ(world.time().physicsSteps, 50u);
  EXPECT_NEAR(hv::Time::time(), 1.0, 1e-9);
  hv::Time::setTimeScale(0.5);
  for (int i = 0; i < 60; ++i) world.frame();
  EXPECT_EQ(world.time().physicsSteps, 75u) << "half speed: half the steps";
  hv::Time::setTimeScale(1);
  // Five seconds would be 250 steps of 20 ms, but one frame may run eight at most.
  world.frame(5'000 * kMs);  // a long stall is not replayed in full
  EXPECT_LE(world.time().physicsSteps, 75u + 8u);
  // The limit counts steps since the world began, not steps per frame: at most 83 have run by now,
  // and the 100 frames would add about 83 more.
  world.time().stepLimit = 90;
  for (int i = 0; i < 100; ++i) world.frame();
  EXPECT_EQ(world.time().physicsSteps, 90u);
}

// Every speed of the game's time bar: game time and physics steps follow the scale
// exactly, fast-forward takes several steps a frame, and no frame more than the cap.
TEST(Clock, EverySpeedStepsItsShareOfRealTime) {
  struct Case {
    double scale;
    uint64_t steps;  // in one real second at 60 frames a second
    // At 60 frames a second and 20 ms a step, 4x gives 66.7 ms of game time a frame, so three or
    // four steps; 0.25x gives 250 ms in the whole second, so 12 steps with half a step left over.
    int mostInAFrame;
  } cases[] = {{0, 0, 0}, {0.25, 12, 1}, {0.5, 25, 1}, {1, 50, 1}, {2, 100, 2}, {4, 200, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    World world;
    world.useVirtualClock(60);
    world.time().timeScale = c.scale;
    int most = 0;
    for (int i = 0; i < 60; ++i) {
      const uint64_t before = world.time().physicsSteps;
      world.frame();
      most = std::max(most, static_cast<int>(world.time().physicsSteps - before));
    }
    EXPECT_EQ(world.time().physicsSteps, c.steps);
    EXPECT_EQ(most, c.mostInAFrame);
    EXPECT_NEAR(hv::Time::time(), c.scale, 1e-9) << "game time";
    EXPECT_NEAR(hv::Time::unscaledTime(), 1.0, 1e-9) << "real time goes on at every speed";
    EXPECT_EQ(world.time().droppedNs, 0);
  }
}

// At 4x a frame of 100 ms asks for 20 steps: the cap runs 8 and lets the rest go,
// counted, so a slow phone runs slower than 4x rather than falling further behind.
TEST(Clock, FastForwardOnASlowFrameStopsAtTheCapAndCountsWhatItDrops) {
  World world;
  world.time().timeScale = 4;
  world.frame(10 * kMs);  // 40 ms of game time: 2 steps
  ASSERT_EQ(world.time().physicsSteps, 2u);
  ASSERT_EQ(world.time().droppedNs, 0);
  world.frame(100 * kMs);
  EXPECT_EQ(world.time().physicsSteps, 2u + 8u);
  EXPECT_EQ(world.time().accumulatorNs, 20 * kMs - 1) << "less than a step is kept";
  // Of the 400 ms asked for, eight steps use 160 and one nanosecond less than a step is kept, so
  // 220000001 ns are dropped.
  EXPECT_EQ(world.time().droppedNs, 400 * kMs - 8 * 20 * kMs - (20 * kMs - 1));
  world.frame(10 * kMs);
  // The 40 ms of this frame and the kept 19999999 ns fall one nanosecond short of three steps, so
  // two run.
  EXPECT_EQ(world.time().physicsSteps, 10u + 2u) << "keeps up again once frames are quick";
}

TEST(SystemTimers, HandlersOnAWorkerThreadFollowTheVirtualClock) {
  World world;
  // The handler runs on another thread, so what it writes is atomic. Both values are declared
  // outside the timer's block and so outlive it.
  std::atomic<int> counter{0};
  std::atomic<bool> onWorker{false};
  const auto mainThread = std::this_thread::get_id();
  {
    hv::SystemTimer timer(1000);
    timer.setHandler([&] {
      counter.fetch_add(1);
      if (std::this_thread::get_id() != mainThread) onWorker = true;
    });
    timer.start();
    world.frame(999 * kMs);
    EXPECT_EQ(counter.load(), 0);
    world.frame(1 * kMs);
    EXPECT_EQ(counter.load(), 1) << "ticks due by a frame have run when the frame goes on";
    // The clock now stands at 3500 ms, so the ticks due at 2000 and 3000 both run within this one
    // frame.
    world.frame(2500 * kMs);
    EXPECT_EQ(counter.load(), 3);
    EXPECT_TRUE(onWorker);
    timer.stop();
    world.frame(5000 * kMs);
    EXPECT_EQ(counter.load(), 3);
    timer.start();
  }  // destroyed while running: stops and joins
  world.frame(5000 * kMs);
  EXPECT_EQ(counter.load(), 3);
}

TEST(SystemTimers, QuitStopsEveryTimerAndOneShotTimersFireOnce) {
  World world;
  std::atomic<int> once{0}, repeating{0};
  // Declared after the counters, so the timers are destroyed first and no handler is left with a
  // dangling reference.
  hv::SystemTimer a(100), b(100);
  a.setRepeat(false);
  a.setHandler([&] { once.fetch_add(1); });
  b.setHandler([&] { repeating.fetch_add(1); });
  a.start();
  b.start();
  // 350 ms covers the ticks at 100, 200 and 300, of which the one-shot timer takes just the first.
  world.frame(350 * kMs);
  EXPECT_EQ(once.load(), 1);
  EXPECT_EQ(repeating.load(), 3);
  world.quit();
  EXPECT_FALSE(b.running());
  world.frame(1000 * kMs);
  EXPECT_EQ(repeating.load(), 3);
}

}  // namespace
