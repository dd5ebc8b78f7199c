// Hook order, activation, handles and destruction of scene objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace {

using hv::Component;
using hv::Ref;
using hv::SceneObject;
using hv::World;

// Where note() writes. It points into the running fixture and is null outside its tests, because
// hooks are called by the World and have no other way to reach the fixture.
std::vector<std::string>* g_events = nullptr;

// Drops the event when no fixture is listening. That happens after TearDown, when the fixture's
// World is destroyed and the remaining components still run their last hooks.
void note(const Component& c, const char* what) {
  if (g_events) g_events->push_back(c.sceneObject().name() + "." + what);
}

// Overrides each hook the order tests look at, so that one component on an object yields its full
// trace as "name.hook" strings.
class Probe : public Component {
 public:
  void onCreate() override { note(*this, "create"); }
  void onEnable() override { note(*this, "enable"); }
  void onDisable() override { note(*this, "disable"); }
  void start() override { note(*this, "start"); }
  void update() override { note(*this, "update"); }
  void lateUpdate() override { note(*this, "late"); }
  void fixedUpdate() override { note(*this, "fixed"); }
  void onDestroy() override { note(*this, "destroy"); }
  void onApplicationQuit() override { note(*this, "quit"); }
};

// Only update: must not be in the other lists.
class UpdateOnly : public Component {
 public:
  int updates = 0;
  void update() override { ++updates; }
};

struct Lifecycle : ::testing::Test {
  // Declared before the World, so it is destroyed after it.
  std::vector<std::string> events;
  World world;
  void SetUp() override { g_events = &events; }
  void TearDown() override { g_events = nullptr; }
  // One frame of 20 ms: exactly one physics step.
  void step() { world.frame(20'000'000); }
  // Hands over the events and leaves the list empty, so each expectation sees only what happened
  // since the previous take().
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

TEST_F(Lifecycle, HooksRunInTheDocumentedOrder) {
  SceneObject* a = world.createObject("A");
  a->addComponent<Probe>();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.create", "A.enable"}));
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.start", "A.fixed", "A.update", "A.late"}));
  world.frame(10'000'000);  // half a step: no physics step this frame
  EXPECT_EQ(take(), (std::vector<std::string>{"A.update", "A.late"}));
  // The 10 ms left over from the frame before count too: 10 + 30 = 40 ms. Both fixed steps run
  // ahead of the single update, and start does not come again.
  world.frame(30'000'000);  // 40 ms accumulated: two steps
  EXPECT_EQ(take(), (std::vector<std::string>{"A.fixed", "A.fixed", "A.update", "A.late"}));
  world.destroy(a);
  EXPECT_TRUE(take().empty()) << "destruction is deferred to the end of the phase";
  // The doomed component gets no fixed, update or late in this frame although its memory is still
  // there. Only its two closing hooks run.
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.disable", "A.destroy"}));
}

TEST_F(Lifecycle, ParentsBeforeChildrenOnSpawnAndChildrenFirstOnDestroy) {
  SceneObject* tpl = world.createObject("P");
  tpl->addComponent<Probe>();
  SceneObject* child = world.createObject("C");
  child->addComponent<Probe>();
  child->transform().setParent(&tpl->transform());
  tpl->setActive(false);  // an inactive original: its copy is made inactive too
  // Drops the original's own create, enable and disable, so that what follows comes from the copy
  // alone.
  take();
  SceneObject* copy = world.instantiate(*tpl, {0, 0, 0}, hv::math::identity());
  EXPECT_TRUE(take().empty());
  copy->setActive(true);
  // Activation finishes one object before it goes down to the next: P gets both create and enable
  // before C is created. A parent's hooks therefore cannot count on its children having been
  // created.
  EXPECT_EQ(take(), (std::vector<std::string>{"P.create", "P.enable", "C.create", "C.enable"}));
  world.destroy(copy);
  world.flushDestroyed();
  EXPECT_EQ(take(), (std::vector<std::string>{"C.disable", "C.destroy", "P.disable", "P.destroy"}));
}

TEST_F(Lifecycle, InactiveObjectsAndDisabledComponentsGetNoHooks) {
  SceneObject* a = world.createObject("A");
  auto* p = a->addComponent<Probe>();
  step();
  take();
  p->setEnabled(false);
  EXPECT_EQ(take(), (std::vector<std::string>{"A.disable"}));
  step();
  EXPECT_TRUE(take().empty());
  // The component was created before, so switching it on again brings enable but no second create.
  p->setEnabled(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"A.enable"}));
  a->setActive(false);
  EXPECT_EQ(take(), (std::vector<std::string>{"A.disable"}));
  step();
  EXPECT_TRUE(take().empty());
  a->setActive(true);
  // The enable in the list below was already noted by setActive(). The step adds the other three.
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.enable", "A.fixed", "A.update", "A.late"}))
      << "re-activation calls enable again, but start only ever once";
}

TEST_F(Lifecycle, DeactivatingAParentSilencesChildrenAndCreateWaitsForFirstActivation) {
  SceneObject* parent = world.createObject("P");
  parent->setActive(false);
  SceneObject* child = world.createObject("C");
  // Parented before the component is added. The other way round the child would still be active on
  // its own, and the component would be created and enabled at once.
  child->transform().setParent(&parent->transform());
  child->addComponent<Probe>();
  step();
  EXPECT_TRUE(take().empty()) << "a component on an inactive object is not created yet";
  parent->setActive(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"C.create", "C.enable"}));
  parent->setActive(false);
  EXPECT_EQ(take(), (std::vector<std::string>{"C.disable"}));
  // The two flags differ here: activeSelf() is the object's own switch, which the parent does not
  // touch, while activeInHierarchy() also needs the ancestors to be active.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
}

// A hook run while its object is being switched on may switch it off again:
// itself, its parent, or by moving it under an inactive object. Its later
// components and its children then hear nothing.
class SwitchOff : public Component {
 public:
  int how = 0;  // 0: the object itself, 1: its parent, 2: moved under `shelf`
  SceneObject* shelf = nullptr;
  // Notes the event before switching off, so the trace shows that the hook ran even though it ends
  // its own activation. With `how` at 2, `shelf` must be set and inactive, or the move would
  // switch nothing off.
  void onEnable() override {
    note(*this, "enable");
    if (how == 0) sceneObject().setActive(false);
    if (how == 1) sceneObject().parentObject()->setActive(false);
    if (how == 2) transform().setParent(&shelf->transform());
  }
};

TEST_F(Lifecycle, AHookSwitchingItsObjectOffStopsTheRestOfTheActivation) {
  for (int how : {0, 1, 2}) {
    SCOPED_TRACE(how);
    SceneObject* shelf = world.createObject("Shelf");
    shelf->setActive(false);
    SceneObject* p = world.createObject("P");
    p->setActive(false);
    SceneObject* x = world.createObject("X");
    // The tree is P > X > Y, with the switch as X's first component and a probe after it.
    // Activation starts at P, so with `how` at 1 the hook switches off the very object whose
    // setActive(true) is still running.
    x->transform().setParent(&p->transform());
    auto* sw = x->addComponent<SwitchOff>();
    sw->how = how;
    sw->shelf = shelf;
    x->addComponent<Probe>();
    SceneObject* y = world.createObject("Y");
    y->transform().setParent(&x->transform());
    y->addComponent<Probe>();
    take();
    p->setActive(true);
    const std::vector<std::string> got = take();
    EXPECT_NE(std::find(got.begin(), got.end(), "X.enable"), got.end());
    // The switch and the probe both write "X.enable", so a count of 1 means the switch alone was
    // enabled. A count of 2 would mean that the activation went on to the next component.
    EXPECT_EQ(std::count(got.begin(), got.end(), "X.enable"), 1)
        << "the probe after the switch is not enabled";
    EXPECT_EQ(std::find(got.begin(), got.end(), "Y.enable"), got.end()) << "nor the child";
    EXPECT_EQ(std::find(got.begin(), got.end(), "Y.create"), got.end());
    // Both trees have to go before the next round: with `how` at 2, X and Y now hang under the
    // shelf and would outlive P.
    world.destroy(p);
    world.destroy(shelf);
    step();
    take();
  }
}

TEST_F(Lifecycle, ComponentStartsBeforeItsFirstUpdateEvenWhenAddedMidFrame) {
  struct Adder : Component {
    bool added = false;
    void update() override {
      // Adds one probe only, although update runs in both frames. The adder writes no events
      // itself, so the trace belongs to the probe.
      if (!added) {
        added = true;
        sceneObject().addComponent<Probe>();
      }
    }
  };
  SceneObject* a = world.createObject("A");
  a->addComponent<Adder>();
  world.frame(10'000'000);
  EXPECT_EQ(take(), (std::vector<std::string>{"A.create", "A.enable"}))
      << "added during update: no update, late update or start in the same frame";
  // The two frames of 10 ms add up to one physics step, so the probe's start has to come before a
  // fixedUpdate here, not just before its first update.
  world.frame(10'000'000);
  EXPECT_EQ(take(), (std::vector<std::string>{"A.start", "A.fixed", "A.update", "A.late"}));
}

TEST_F(Lifecycle, ApplicationQuitReachesLiveComponents) {
  world.createObject("A")->addComponent<Probe>();
  SceneObject* off = world.createObject("Off");
  off->addComponent<Probe>();
  off->setActive(false);
  // Clears the events of the setup, among them the disable of "Off", so that `got` holds only what
  // quit() brings about.
  take();
  world.quit();
  std::vector<std::string> got = take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "A.quit"), 1);
}

TEST_F(Lifecycle, HandlesReadEmptyAtOnceAndNeverDangle) {
  SceneObject* a = world.createObject("A");
  auto* p = a->addComponent<Probe>();
  Ref<SceneObject> ra(a);
  Ref<Probe> rp(p);
  // A handle to a component class converts to one of its base class and follows the same
  // component, so it has to empty together with the other two.
  Ref<Component> rc = rp;
  EXPECT_EQ(ra.get(), a);
  EXPECT_EQ(rc.get(), p);
  SceneObject* other = world.createObject("Other");
  EXPECT_TRUE(a->alive());
  EXPECT_TRUE(p->alive());
  world.destroy(a);
  EXPECT_FALSE(ra) << "empty the moment it is destroyed";
  EXPECT_FALSE(rp);
  EXPECT_FALSE(rc);
  // The raw pointers may still be used here because the memory stays until flushDestroyed(). After
  // that call `a` and `p` dangle, and only the handles may be asked.
  EXPECT_FALSE(a->alive()) << "the object says so too, before the memory goes";
  EXPECT_FALSE(p->alive());
  EXPECT_TRUE(other->alive());
  world.flushDestroyed();
  // The slot is reused by a new object: the old handle must still miss.
  SceneObject* b = world.createObject("B");
  EXPECT_FALSE(ra);
  // A handle that looked only at the slot would now return the new object. It must tell the slot's
  // earlier occupant from the present one.
  EXPECT_NE(ra.get(), b);
  EXPECT_TRUE(ra == Ref<SceneObject>()) << "a destroyed handle compares like an empty one";
}

TEST_F(Lifecycle, DestroyedComponentAloneLeavesItsObject) {
  SceneObject* a = world.createObject("A");
  auto* p = a->addComponent<Probe>();
  auto* u = a->addComponent<UpdateOnly>();
  step();
  take();
  world.destroy(p);
  EXPECT_EQ(a->getComponent<Probe>(), nullptr) << "a destroyed component is not found";
  // The frame runs the closing hooks and removes the component from its object. The other
  // component keeps its place in the loop: one update before the destroy, one here, one more
  // below.
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.disable", "A.destroy"}));
  EXPECT_EQ(a->components().size(), 1u);
  EXPECT_EQ(u->updates, 2);
  step();
  EXPECT_EQ(u->updates, 3);
}

// Destroying from inside hooks, while the loop walks its lists.
class Destroyer : public Component {
 public:
  // Handles rather than pointers, because a victim may have been freed by the time the list is
  // walked again. A destroy through an emptied handle has to do nothing.
  std::vector<Ref<SceneObject>> victims;
  bool self = false;
  int* updates = nullptr;  // outside the component: it may be freed during the test
  void update() override {
    ++*updates;
    for (auto& v : victims) hv::destroy(v);
    // Destruction is deferred, so the component is still intact when this call returns and the
    // method can finish normally.
    if (self) hv::destroy(&sceneObject());
  }
  // Must not touch `updates`. Components left at the end of the test are destroyed with the
  // fixture's World, when the counters on the test's stack are gone.
  void onDestroy() override {
    for (auto& v : victims) hv::destroy(v);  // destroying again, and from a destroy hook
  }
};

TEST_F(Lifecycle, DestroyingDuringIterationIsSafe) {
  std::vector<SceneObject*> objs;
  for (int i = 0; i < 6; ++i) objs.push_back(world.createObject("O" + std::to_string(i)));
  std::vector<Destroyer*> d;
  int updates[6] = {};
  for (auto* o : objs) {
    d.push_back(o->addComponent<Destroyer>());
    // The index is the size after push_back less one, so the first component gets counter 0. The
    // pointer has to be set before the first frame, as update() writes through it unchecked.
    d.back()->updates = &updates[d.size() - 1];
  }
  // O0 destroys O1 (later in the list) and O5; O2 destroys itself; O3 destroys O0 (earlier).
  d[0]->victims = {objs[1], objs[5]};
  d[2]->self = true;
  // O0 has had its turn by the time O3 destroys it, so it still counts 1 in the first frame and
  // drops out of the second. There O3 asks again for an object that is already gone.
  d[3]->victims = {objs[0]};
  world.frame(10'000'000);
  // O1 and O5 were destroyed before their turn, O2 ran and destroyed itself.
  EXPECT_EQ((std::vector<int>(updates, updates + 6)), (std::vector<int>{1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(world.objectCount(), 2u);  // O3 and O4
  // Only O3 and O4 are left to run, so their counters go from 1 to 2 and the other four stand
  // still.
  world.frame(10'000'000);
  EXPECT_EQ((std::vector<int>(updates, updates + 6)), (std::vector<int>{1, 0, 1, 2, 2, 0}));
}

TEST_F(Lifecycle, DestroyingAParentAndItsChildInOneBatch) {
  SceneObject* p = world.createObject("P");
  SceneObject* c = world.createObject("C");
  c->transform().setParent(&p->transform());
  c->addComponent<Probe>();
  p->addComponent<Probe>();
  take();
  // The child is asked for directly, goes with its parent as well, and is then asked for a second
  // time. It must still get its closing hooks once, and before the parent's.
  world.destroy(c);
  world.destroy(p);
  world.destroy(c);
  world.flushDestroyed();
  EXPECT_EQ(take(), (std::vector<std::string>{"C.disable", "C.destroy", "P.disable", "P.destroy"}));
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndTheLoopGoesOn) {
  struct Thrower : Component {
    void update() override { throw std::runtime_error("boom"); }
  };
  hv::LogCapture log;
  // Created before U, so its exception comes while U's update is still due in the same pass.
  world.createObject("T")->addComponent<Thrower>();
  auto* u = world.createObject("U")->addComponent<UpdateOnly>();
  world.frame(10'000'000);
  world.frame(10'000'000);
  EXPECT_EQ(u->updates, 2);
  // One error for each of the two frames: a component that throws is not switched off and is
  // called again in the next frame.
  ASSERT_EQ(log.errors().size(), 2u);
  EXPECT_NE(log.errors()[0].find("boom"), std::string::npos);
}

TEST_F(Lifecycle, FindByTagTypeAndClassName) {
  struct Tagged : Component {};
  SceneObject* a = world.createObject("A");
  a->setTag("Interactable");
  a->addComponent<Tagged>();
  SceneObject* b = world.createObject("B");
  b->setTag("Interactable");
  SceneObject* hidden = world.createObject("H");
  hidden->setTag("Interactable");
  hidden->addComponent<Tagged>();
  // Hidden only after it got its tag and component, so it would match each search below but for
  // being inactive. Passing true to findObjectsOfType takes in inactive objects.
  hidden->setActive(false);
  EXPECT_EQ(world.findAllWithTag("Interactable"), (std::vector<SceneObject*>{a, b}));
  EXPECT_EQ(world.findWithTag("Interactable"), a);
  EXPECT_EQ(world.findObjectsOfType<Tagged>().size(), 1u);
  EXPECT_EQ(world.findObjectsOfType<Tagged>(true).size(), 2u);
  // Tagged declares no HV_CLASS, yet it is found by its plain name. The search by name leaves out
  // the inactive object too.
  EXPECT_EQ(world.findComponentsByClassName("Tagged").size(), 1u);
  EXPECT_EQ(a->getComponent("Tagged"), a->getComponent<Tagged>());
  EXPECT_EQ(b->getComponent("Tagged"), nullptr);
}

// Not related to Component, so a lookup by this type has to get from the component to another base
// of the same object.
struct IAlive {
  virtual ~IAlive() = default;
  virtual int heigh() const = 0;
};
class Creature : public Component, public IAlive {
  HV_CLASS(Creature, Component)
 public:
  int heigh() const override { return 7; }
};
class Statue : public Creature {
  HV_CLASS(Statue, Creature)
};

TEST_F(Lifecycle, InterfaceAndBaseClassLookups) {
  SceneObject* root = world.createObject("Root");
  SceneObject* body = world.createObject("Body");
  body->transform().setParent(&root->transform());
  body->addComponent<Statue>();
  ASSERT_NE(body->getComponent<IAlive>(), nullptr);
  EXPECT_EQ(body->getComponent<IAlive>()->heigh(), 7);
  EXPECT_EQ(root->getComponent<IAlive>(), nullptr);
  // The root has no component of its own, which the line above shows, so this result can only come
  // from the child.
  EXPECT_NE(root->getComponentInChildren<IAlive>(), nullptr);
  EXPECT_NE(body->getComponent("Creature"), nullptr) << "a class name finds subclasses too";
  EXPECT_EQ(body->getComponent("Statue")->className(), "Statue");
  body->setActive(false);
  EXPECT_EQ(root->getComponentInChildren<IAlive>(), nullptr);
  EXPECT_NE(root->getComponentInChildren<IAlive>(true), nullptr);
}

TEST_F(Lifecycle, SurvivorsStayAcrossSceneLoads) {
  // The scene is given as text and holds no objects, so whatever is left after the load has
  // survived it.
  world.scenes().registerSource("Empty", R"({"format": 1, "objects": []})");
  SceneObject* keeper = world.createObject("Keeper");
  SceneObject* gone = world.createObject("Gone");
  world.dontDestroyOnLoad(*keeper);
  Ref<SceneObject> rk(keeper), rg(gone);
  ASSERT_NE(world.scenes().loadScene("Empty"), nullptr);
  world.flushDestroyed();
  // The handles are asked first because `gone` may have been freed by the flush. Its raw pointer
  // must not be used from here on.
  EXPECT_TRUE(rk);
  EXPECT_FALSE(rg);
  EXPECT_TRUE(keeper->survivesSceneLoads());
}

}  // namespace

namespace {

// Unlike note(), those who write here do not check for null. A test must set it before its World
// runs a frame, and keep it set until the World is gone if anything in that World writes as it is
// destroyed.
std::vector<std::string>* g_systemLog = nullptr;

struct LateSystem : hv::EngineSystem {
  explicit LateSystem(hv::World&) {}
  int order() const override { return 200; }
  void beginFrame() override { g_systemLog->push_back("late.begin"); }
  void physicsStep(float) override { g_systemLog->push_back("late.step"); }
  void render() override { g_systemLog->push_back("late.render"); }
};
struct EarlySystem : hv::EngineSystem {
  explicit EarlySystem(hv::World&) {}
  int order() const override { return 0; }
  void beginFrame() override { g_systemLog->push_back("early.begin"); }
  void physicsStep(float) override { g_systemLog->push_back("early.step"); }
  void afterPhysicsStep() override { g_systemLog->push_back("early.contacts"); }
};

// A resting hook is passed by until woken, and keeps its place in the order; a
// component disabled and enabled again starts awake.
class Napper : public Component {
 public:
  bool nap = false;
  void update() override {
    note(*this, "update");
    // Asks for rest after the event is noted, so the pass in which it goes to rest still shows its
    // update. The fixedUpdate hook is not affected.
    if (nap) rest(Hook::Update);
  }
  void fixedUpdate() override { note(*this, "fixed"); }
};

TEST_F(Lifecycle, RestingHooksAreSkippedUntilWokenAndKeepTheirPlace) {
  auto* a = world.createObject("A")->addComponent<Napper>();
  auto* b = world.createObject("B")->addComponent<Napper>();
  auto* c = world.createObject("C")->addComponent<Napper>();
  step();
  take();
  b->nap = true;
  step();  // b rests after this update
  EXPECT_EQ(take(),
            (std::vector<std::string>{"A.fixed", "B.fixed", "C.fixed", "A.update", "B.update", "C.update"}));
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"A.fixed", "B.fixed", "C.fixed", "A.update", "C.update"}))
      << "only the resting hook is skipped";
  // Cleared before the wake, or the hook would run once and go straight back to rest.
  b->nap = false;
  b->wake(Component::Hook::Update);
  step();
  EXPECT_EQ(take(),
            (std::vector<std::string>{"A.fixed", "B.fixed", "C.fixed", "A.update", "B.update", "C.update"}))
      << "woken in its old place";

  // Resting survives other components leaving the list around it.
  b->nap = true;
  step();
  world.destroy(a);
  step();
  take();
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"B.fixed", "C.fixed", "C.update"}));
  // Disabling takes b out of the lists and enabling appends it, which is why C comes before B in
  // both lists below, while a wake() kept b in its place.
  b->setEnabled(false);
  b->setEnabled(true);
  b->nap = false;
  step();
  EXPECT_EQ(take(), (std::vector<std::string>{"C.fixed", "B.fixed", "C.update", "B.update"}))
      << "enabled again: awake (at the end of the lists, as any newly enabled component)";
  (void)c;
}

// A hook resting for n passes runs again at the nth pass over its list, in its
// place; a wake() before then runs it sooner, and one destroyed meanwhile is let be.
class Dozer : public Component {
 public:
  uint32_t doze = 0;
  void fixedUpdate() override {
    note(*this, "fixed");
    // Counted from the pass it is called in: with `doze` at 3, a hook that runs in pass 0 runs
    // next in pass 3 and then in pass 6.
    if (doze) restFor(Hook::FixedUpdate, doze);
  }
};

TEST_F(Lifecycle, HooksRestingForSomePassesRunAgainByThemselves) {
  auto* a = world.createObject("A")->addComponent<Dozer>();
  auto* b = world.createObject("B")->addComponent<Dozer>();
  auto* c = world.createObject("C")->addComponent<Dozer>();
  step();
  take();
  b->doze = 3;
  c->doze = 1;  // 1: the next pass, as if it did not rest
  std::vector<std::string> fixed;
  for (int i = 0; i < 7; ++i) {
    step();
    for (const std::string& e : take())
      if (e.ends_with(".fixed")) fixed.push_back(std::to_string(i) + e.substr(0, 1));
  }
  EXPECT_EQ(fixed, (std::vector<std::string>{"0A", "0B", "0C", "1A", "1C", "2A", "2C", "3A", "3B", "3C", "4A",
                                             "4C", "5A", "5C", "6A", "6B", "6C"}));
  // b last ran in pass 6 and is not due until pass 9. The wake brings it into pass 7, where it
  // rests for 3 again, now until pass 10.
  b->wake(Component::Hook::FixedUpdate);
  step();
  EXPECT_EQ(take()[1], "B.fixed") << "woken early, in its place";
  world.destroy(b);
  a->doze = 2;
  // These are passes 8, 9 and 10, which cover both times b was due. With `doze` at 2, a runs in 8
  // and 10 and is next due in 12, so pass 11 below starts with C.
  for (int i = 0; i < 3; ++i) step();  // b's pending wakes find it gone
  take();
  step();
  EXPECT_EQ(take()[0], "C.fixed") << "a rests this step";
}

// The profile counts each hook of each class and each phase of each system,
// and only while it is on.
TEST_F(Lifecycle, ProfileCountsHooksPerClassWhileOn) {
  world.createObject("A")->addComponent<Probe>();
  world.createObject("B")->addComponent<Probe>();
  world.createObject("C")->addComponent<UpdateOnly>();
  step();  // not counted: profiling is off
  EXPECT_TRUE(world.profile().empty());
  world.setProfiling(true);
  for (int i = 0; i < 3; ++i) step();
  // Returns -1 for a name without an entry, which tells a hook that was not listed from one listed
  // with no calls.
  auto calls = [&](const std::string& what) -> int64_t {
    for (const auto& e : world.profile())
      if (e.name == what) return static_cast<int64_t>(e.calls);
    return -1;
  };
  // Two probes over three frames of one physics step each make 6 calls. UpdateOnly has one
  // component, hence 3, and no fixedUpdate entry because it does not override that hook.
  EXPECT_EQ(calls("update Probe"), 6);
  EXPECT_EQ(calls("fixedUpdate Probe"), 6);
  EXPECT_EQ(calls("lateUpdate Probe"), 6);
  EXPECT_EQ(calls("update UpdateOnly"), 3);
  EXPECT_EQ(calls("fixedUpdate UpdateOnly"), -1);
  std::vector<std::string> log;
  g_systemLog = &log;
  world.service<EarlySystem>();
  step();
  // EarlySystem writes to the log each time a frame begins, so no further frame may run in this
  // test after this.
  g_systemLog = nullptr;
  EXPECT_EQ(calls("physicsStep EarlySystem"), 1) << "systems by their plain class name";
  EXPECT_EQ(calls("beginFrame EarlySystem"), 1);
  auto all = world.profile();
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].ns, all[i].ns) << "most first";
  world.setProfiling(false);
  EXPECT_TRUE(world.profile().empty());
}

TEST(Services, OnePerWorldRunInOrderAtTheirPhases) {
  std::vector<std::string> log;
  g_systemLog = &log;
  {
    World world;
    // Made before EarlySystem on purpose: the expected log then shows that order() decides who
    // goes first, not the order of creation.
    LateSystem& late = world.service<LateSystem>();
    EXPECT_EQ(&world.service<LateSystem>(), &late);
    world.service<EarlySystem>();
    EXPECT_EQ(world.findService<EarlySystem>(), &world.service<EarlySystem>());
    world.frame(20'000'000);
  }
  g_systemLog = nullptr;
  // Each phase goes through the systems in turn before the next phase begins. The 20 ms frame
  // gives one physics step, hence one "step" entry for each system.
  EXPECT_EQ(log, (std::vector<std::string>{"early.begin", "late.begin", "early.step", "late.step",
                                           "early.contacts", "late.render"}));
}

// World state kept in slots: a tally of the components that report to it, one
// per World, and a system made before it that it talks to as it goes.
struct Tally {
  explicit Tally(World& w) : world(w) {}
  // Asks the World, while it is being taken down, what it can still find. This records the order
  // of teardown, and that a slot no longer finds its own value once that value is being destroyed.
  ~Tally() {
    g_systemLog->push_back(std::string("tally gone, early ") +
                           (world.findService<EarlySystem>() ? "still there" : "gone") + ", tally " +
                           (world.findSlot<Tally>() ? "still there" : "gone"));
  }
  World& world;
  int live = 0;
};
// Has no constructor taking a World, unlike Tally, so the slots have to be able to make both
// kinds.
struct Plain {
  int value = 7;
};
class Reporting : public Component {
 public:
  void onCreate() override { ++sceneObject().world().slot<Tally>().live; }
  void onDestroy() override {
    // Relies on the slot outliving the World's objects: the last component to go must find the
    // same tally that the first one counted up.
    if (--sceneObject().world().slot<Tally>().live == 0) g_systemLog->push_back("last reporter gone");
  }
};

TEST(Services, SlotsBelongToOneWorldAndOutliveItsObjects) {
  std::vector<std::string> log;
  g_systemLog = &log;
  {
    World first;
    EXPECT_EQ(first.findSlot<Tally>(), nullptr) << "made on first use";
    // Has to come before the first Reporting component, whose onCreate makes the tally. Being
    // older, the system is still there when the tally goes.
    first.service<EarlySystem>();
    first.createObject("A")->addComponent<Reporting>();
    first.createObject("B")->addComponent<Reporting>();
    ASSERT_NE(first.findSlot<Tally>(), nullptr);
    EXPECT_EQ(&first.findSlot<Tally>()->world, &first);
    EXPECT_EQ(first.slot<Tally>().live, 2);
    EXPECT_EQ(first.slot<Plain>().value, 7);
    first.slot<Plain>().value = 3;
    {
      World second;
      EXPECT_EQ(second.findSlot<Tally>(), nullptr);
      EXPECT_EQ(second.findService<EarlySystem>(), nullptr);
      second.createObject("C")->addComponent<Reporting>();
      EXPECT_EQ(second.slot<Tally>().live, 1);
      EXPECT_EQ(second.slot<Plain>().value, 7);
    }
    EXPECT_EQ(first.slot<Tally>().live, 2);
    EXPECT_EQ(first.slot<Plain>().value, 3);
  }
  g_systemLog = nullptr;
  // The first two lines come from `second`, which ends first and had no EarlySystem. In `first`
  // the count goes 2, 1, 0, so its two reporters leave one line between them.
  EXPECT_EQ(log,
            (std::vector<std::string>{"last reporter gone", "tally gone, early gone, tally gone",
                                      "last reporter gone", "tally gone, early still there, tally gone"}));
}

// A static of the kind the game design keeps for the World in play.
int g_inPlay = 0;
// The constant exists for its initializer, which registers the reset at program start, before a
// World is made in a test.
const bool kInPlayCleared = hv::clearedWithWorld([] { g_inPlay = 0; });
class Player : public Component {
 public:
  void onCreate() override { g_inPlay = 5; }
  void onDestroy() override { g_systemLog->push_back("destroyed with " + std::to_string(g_inPlay)); }
};

TEST(Services, StaticsClearedWithTheWorldGoBackAfterItsObjects) {
  std::vector<std::string> log;
  g_systemLog = &log;
  {
    World world;
    world.createObject("P")->addComponent<Player>();
    EXPECT_EQ(g_inPlay, 5);
  }
  g_systemLog = nullptr;
  EXPECT_EQ(g_inPlay, 0);
  // Were the static cleared before the objects went, onDestroy would read 0 here instead of the 5
  // set in onCreate.
  EXPECT_EQ(log, std::vector<std::string>{"destroyed with 5"}) << "the objects see the value as they go";
}

// Objects, their components and the shorthands work in the World the object
// lives in, whichever World is current.
TEST(Services, AnObjectWorksInItsOwnWorldWhileAnotherIsCurrent) {
  std::vector<std::string> log;
  g_systemLog = &log;
  {
    World home;
    SceneObject* keep = home.createObject("Keep");
    // Making a second World makes it the current one, so the free functions below reach `home`
    // only if they go by the object they are given.
    World other;
    ASSERT_EQ(&World::current(), &other);
    EXPECT_EQ(&keep->world(), &home);
    SceneObject* copy = hv::instantiate(*keep, hv::Vec3(1, 0, 0), hv::math::identity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(&copy->world(), &home);
    EXPECT_EQ(home.objectCount(), 2u);
    EXPECT_EQ(other.objectCount(), 0u);
    copy->addComponent<Reporting>();
    EXPECT_EQ(home.slot<Tally>().live, 1);
    // Asked with findSlot(), because slot() would make the tally it is looking for.
    EXPECT_EQ(other.findSlot<Tally>(), nullptr);
    hv::destroy(copy);
    home.flushDestroyed();
    EXPECT_EQ(home.objectCount(), 1u);
    // Compared while `home` is still alive. Its tally adds a line of its own when the scope ends,
    // so the log pointer has to stay set until then.
    EXPECT_EQ(log, std::vector<std::string>{"last reporter gone"});
  }
  g_systemLog = nullptr;
}

}  // namespace
