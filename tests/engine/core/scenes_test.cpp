// Scene loading: single and additive loads, survivors, unloading, loads spread
// over frames, template instances in scenes, references between root objects,
// and what bad scene files do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"

namespace {

using hv::LoadMode;
using hv::Ref;
using hv::Scene;
using hv::SceneObject;

// Names of the objects whose ScnLife saw onCreate / onDestroy, in order.
std::vector<std::string> g_created;
// Both lists are global, so they carry over between tests unless cleared; the fixture's SetUp does
// that for its own tests.
std::vector<std::string> g_destroyed;

// Gives references a component to point at, besides plain objects, and holds one number for
// templates and overrides to change.
class ScnHinge : public hv::Component {
  HV_CLASS(ScnHinge, hv::Component)
 public:
  float angle = 0;
  static void reflect(hv::ClassBuilder<ScnHinge>& c) { c.field("angle", &ScnHinge::angle); }
};

// The main probe of these tests. Its hooks note the owner's name, and its fields cover a plain
// number, a reference to an object, a reference to a component and a list of references.
class ScnLife : public hv::Component {
  HV_CLASS(ScnLife, hv::Component)
 public:
  int32_t hp = 10;
  Ref<SceneObject> target;
  Ref<ScnHinge> hinge;
  std::vector<Ref<SceneObject>> watch;
  void onCreate() override { g_created.push_back(sceneObject().name()); }
  void onDestroy() override { g_destroyed.push_back(sceneObject().name()); }
  // The strings are the keys a scene or template file uses. A key not named here, such as
  // "hitpoints" in the bad files below, gives an error line.
  static void reflect(hv::ClassBuilder<ScnLife>& c) {
    c.field("hp", &ScnLife::hp).field("target", &ScnLife::target).field("hinge", &ScnLife::hinge);
    c.field("watch", &ScnLife::watch);
  }
};

// Names templates; on creation notes whether each is loaded already.
class ScnSpawner : public hv::Component {
  HV_CLASS(ScnSpawner, hv::Component)
 public:
  hv::TemplateRef prefab;
  std::vector<hv::TemplateRef> drops;
  void onCreate() override {
    const hv::TemplateLibrary& templates = sceneObject().world().templates();
    // Asking with loaded() looks a template up without reading it, so the check cannot hide a
    // missing preload. Since this component adds nothing else, an empty g_created means everything
    // it names was ready.
    if (prefab.isSet() && !templates.loaded(prefab.path())) g_created.push_back("unready " + prefab.path());
    for (const hv::TemplateRef& d : drops)
      if (!templates.loaded(d.path())) g_created.push_back("unready " + d.path());
  }
  static void reflect(hv::ClassBuilder<ScnSpawner>& c) {
    c.field("prefab", &ScnSpawner::prefab).field("drops", &ScnSpawner::drops);
  }
};

// Registration ties each class to the "type" string in the JSON, so files can name the components.
HV_REGISTER_COMPONENT(ScnHinge);
HV_REGISTER_COMPONENT(ScnLife);
HV_REGISTER_COMPONENT(ScnSpawner);

// Takes the objects as JSON text, brackets included, so a test can also pass something that is not
// an array.
std::string sceneJson(const std::string& objects) { return R"({"format": 1, "objects": )" + objects + "}"; }

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += "\n  " + l;
  return out;
}

// Takes a copy, so the caller's list keeps its order. Used where a test cares which hooks ran but
// not in which order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Accepts a null object and gives null for a path that leads nowhere, so a failed lookup shows up
// in the caller's check and not as a crash.
SceneObject* child(SceneObject* o, std::string_view path) {
  hv::Transform* t = o ? o->transform().find(path) : nullptr;
  return t ? &t->sceneObject() : nullptr;
}

// A sixtieth of a second in nanoseconds, rounded up.
constexpr int64_t kFrameNs = 16'666'667;

// Each test gets a fresh world with three scenes registered from text and a log capture, so a load
// can also be checked for error lines. The hook lists are cleared first because they outlive the
// world.
class SceneLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    g_created.clear();
    g_destroyed.clear();
    // "First B" itself has no ScnLife while its child has one, so the hook lists name "First B
    // child" and never "First B".
    world.scenes().registerSource("ScnFirst", sceneJson(R"([
      {"name": "First A", "components": [{"type": "ScnLife"}]},
      {"name": "First B", "children": [{"name": "First B child", "components": [{"type": "ScnLife"}]}]}])"));
    world.scenes().registerSource("ScnSecond", sceneJson(R"([
      {"name": "Second A", "components": [{"type": "ScnLife"}]}])"));
    std::string big;
    // Joins kBig objects with commas. The last one also refers to "Obj 0", so a load spread over
    // frames has to connect its two ends.
    for (int i = 0; i < kBig; ++i)
      big += std::string(i ? ", " : "") + R"({"name": "Obj )" + std::to_string(i) +
             R"(", "components": [{"type": "ScnLife")" + (i == kBig - 1 ? R"(, "target": "Obj 0")" : "") +
             "}]}";
    world.scenes().registerSource("ScnBig", sceneJson("[" + big + "]"));
  }

  // Makes an object that is meant to outlive single loads. It must be marked before the load,
  // which would destroy it otherwise.
  SceneObject* makeKeeper() {
    SceneObject* keeper = world.createObject("Keeper");
    keeper->addComponent<ScnLife>();
    world.dontDestroyOnLoad(*keeper);
    return keeper;
  }

  static constexpr int kBig = 20;
  hv::World world;
  hv::LogCapture log;
};

TEST_F(SceneLoading, SingleLoadReplacesTheLoadedScenesAndKeepsSurvivors) {
  SceneObject* keeper = makeKeeper();
  // Made in the same way as the keeper but left unmarked, so the first load must remove it.
  SceneObject* loose = world.createObject("Loose");
  loose->addComponent<ScnLife>();

  // No mode is given, and the load replaces what was there: "Loose" can no longer be found right
  // after it.
  Scene* first = world.scenes().loadScene("ScnFirst");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(world.scenes().activeScene(), first);
  EXPECT_NE(world.findByName("First A"), nullptr);
  EXPECT_NE(world.findByName("First B child"), nullptr);
  EXPECT_EQ(world.findByName("Loose"), nullptr);
  EXPECT_EQ(sorted(g_created), sorted({"Keeper", "Loose", "First A", "First B child"}));
  // The handle is taken while its object is alive, so the test can see it turn empty as soon as
  // the next load returns, before any frame has run.
  Ref<SceneObject> firstA(world.findByName("First A"));

  Scene* second = world.scenes().loadScene("ScnSecond", LoadMode::Single);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(firstA.empty()) << "handles read empty at once";
  EXPECT_EQ(world.findByName("First B child"), nullptr);
  EXPECT_NE(world.findByName("Second A"), nullptr);
  // The Scene object can still be read after its objects are gone; it just reports that it is no
  // longer loaded.
  EXPECT_FALSE(first->isLoaded());
  EXPECT_EQ(world.scenes().activeScene(), second);
  // The scene of the survivors counts as loaded too and comes after the new one.
  EXPECT_EQ(world.scenes().loadedScenes(), (std::vector<Scene*>{second, world.scenes().survivorScene()}));

  // No frame has run since the start, so the destroy hooks of both loads are still waiting. This
  // frame runs them together, which is why "Loose" stands beside the objects of ScnFirst.
  world.frame(kFrameNs);
  EXPECT_EQ(sorted(g_destroyed), sorted({"Loose", "First A", "First B child"}));
  ASSERT_EQ(world.findByName("Keeper"), keeper);
  EXPECT_TRUE(keeper->survivesSceneLoads());
  EXPECT_TRUE(keeper->getComponent<ScnLife>()->isActiveAndEnabled());
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
}

TEST_F(SceneLoading, AdditiveLoadAddsAndUnloadDestroysOnlyThatScene) {
  Scene* first = world.scenes().loadScene("ScnFirst");
  Scene* second = world.scenes().loadScene("ScnSecond", LoadMode::Additive);
  ASSERT_TRUE(first && second);
  EXPECT_NE(world.findByName("First A"), nullptr);
  EXPECT_NE(world.findByName("Second A"), nullptr);
  // An additive load does not take the active role, so code that relies on the active scene still
  // gets the first one.
  EXPECT_EQ(world.scenes().activeScene(), first);
  EXPECT_EQ(world.findByName("Second A")->scene(), second);
  EXPECT_EQ(world.scenes().getSceneByName("ScnSecond"), second);

  EXPECT_TRUE(world.scenes().unloadScene("ScnSecond"));
  // Unloaded objects stop being findable at once, although their onDestroy hooks run later, in the
  // next frame.
  EXPECT_EQ(world.findByName("Second A"), nullptr);
  EXPECT_EQ(world.scenes().getSceneByName("ScnSecond"), nullptr);
  EXPECT_TRUE(g_destroyed.empty()) << "destroy hooks wait for the end of the phase";
  world.frame(kFrameNs);
  EXPECT_EQ(g_destroyed, (std::vector<std::string>{"Second A"}));
  EXPECT_NE(world.findByName("First A"), nullptr);
  // Unloading a scene that is not loaded returns false and logs nothing, as the check for errors
  // at the end shows.
  EXPECT_FALSE(world.scenes().unloadScene("ScnSecond"));

  // Unloading the active scene hands the role to a loaded one.
  ASSERT_NE(world.scenes().loadScene("ScnSecond", LoadMode::Additive), nullptr);
  EXPECT_TRUE(world.scenes().unloadScene("ScnFirst"));
  Scene* active = world.scenes().activeScene();
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(active->isLoaded());
  EXPECT_EQ(active->name(), "ScnSecond");
  world.frame(kFrameNs);
  // The list was not cleared, so "Second A" is still there from the first unload. The copy loaded
  // since is alive and adds no second entry.
  EXPECT_EQ(sorted(g_destroyed), sorted({"Second A", "First A", "First B child"}));
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
}

// Frames until the load is done, with the progress seen after each.
std::vector<float> runUntilDone(hv::World& world, const hv::AsyncLoad& load,
                                const std::function<void()>& whileLoading = {}) {
  std::vector<float> seen;
  // The limit of 200 frames turns a load that never finishes into a failed check and not an
  // endless test.
  for (int i = 0; i < 200 && !load.isDone(); ++i) {
    world.frame(kFrameNs);
    seen.push_back(load.progress());
    // The callback is skipped after the frame that finishes the load, because the callers check
    // there that nothing of the new scene shows yet.
    if (!load.isDone() && whileLoading) whileLoading();
  }
  return seen;
}

TEST_F(SceneLoading, AsyncLoadRisesToOneAndShowsItsObjectsOnlyWhenDone) {
  // The call returns before the scene is there. World frames do the work, and the returned handle
  // tells how far it has come.
  auto load = world.scenes().loadSceneAsync("ScnBig", LoadMode::Additive);
  ASSERT_NE(load, nullptr);
  EXPECT_FALSE(load->isDone());
  EXPECT_LT(load->progress(), 1.f);
  int framesLoading = 0;
  auto seen = runUntilDone(world, *load, [&] {
    ++framesLoading;
    EXPECT_LT(load->progress(), 1.f);
    // The first and the last object are both looked for: neither the part already built nor the
    // part still to come may be visible.
    EXPECT_EQ(world.findByName("Obj 0"), nullptr);
    EXPECT_EQ(world.findByName("Obj " + std::to_string(kBig - 1)), nullptr);
    EXPECT_EQ(world.scenes().getSceneByName("ScnBig"), nullptr);
    EXPECT_TRUE(g_created.empty()) << "no hooks before the scene is live";
  });
  ASSERT_TRUE(load->isDone());
  EXPECT_FALSE(load->failed());
  EXPECT_GE(framesLoading, 1) << "the load should be spread over frames";
  // Progress must rise strictly with each frame, so a frame that did no measurable work would fail
  // here too.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "frame " << i;
  EXPECT_EQ(load->progress(), 1.f);

  for (int i = 0; i < kBig; ++i) EXPECT_NE(world.findByName("Obj " + std::to_string(i)), nullptr) << i;
  // Each of the 20 objects has one ScnLife, so this shows that each hook ran once and that none
  // was held back.
  EXPECT_EQ(g_created.size(), size_t(kBig));
  Scene* scene = world.scenes().getSceneByName("ScnBig");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(world.findByName("Obj 0")->scene(), scene);
  // A reference read in an early frame resolves once the whole scene exists.
  auto* last = world.findByName("Obj " + std::to_string(kBig - 1))->getComponent<ScnLife>();
  EXPECT_EQ(last->target.get(), world.findByName("Obj 0"));
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
}

TEST_F(SceneLoading, AsyncSingleLoadSwitchesOverInOneFrame) {
  SceneObject* keeper = makeKeeper();
  ASSERT_NE(world.scenes().loadScene("ScnFirst"), nullptr);
  auto load = world.scenes().loadSceneAsync("ScnBig", LoadMode::Single);
  // The load runs beside the old scene, which must stay findable and get no destroy hooks until
  // the switch.
  runUntilDone(world, *load, [&] {
    EXPECT_NE(world.findByName("First A"), nullptr) << "the old scene plays on while loading";
    EXPECT_TRUE(g_destroyed.empty());
  });
  ASSERT_TRUE(load->isDone());
  EXPECT_EQ(world.findByName("First A"), nullptr);
  EXPECT_NE(world.findByName("Obj 0"), nullptr);
  EXPECT_EQ(world.findByName("Keeper"), keeper);
  // No further frame is needed here, unlike after loadScene: the switch happens inside a frame,
  // and that same frame has already run the destroy hooks.
  EXPECT_EQ(sorted(g_destroyed), sorted({"First A", "First B child"}));
  EXPECT_EQ(world.scenes().activeScene(), world.scenes().getSceneByName("ScnBig"));
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
}

TEST_F(SceneLoading, TemplateInstancesTakeOverrides) {
  // Both references name the child "Gun", one wanting the object and the other its ScnHinge, so an
  // instance has to point each at its own copy.
  world.templates().registerSource("Scn/Guard", R"({"format": 1, "object": {
    "name": "Guard", "tag": "Guard",
    "components": [{"type": "ScnLife", "hp": 100, "target": "Gun", "hinge": "Gun"}],
    "children": [{"name": "Gun", "components": [{"type": "ScnHinge", "angle": 5}]}]}})");
  // Three ways to use one template: the first instance changes a field and the position, the
  // second takes everything as it is, and the third changes a child's field and adds a new child.
  // Children are matched by name, so "Gun" is changed while "Radio" is added.
  world.scenes().registerSource("ScnGuards", sceneJson(R"([
    {"template": "Scn/Guard", "name": "Guard 1", "position": [1, 0, 2],
     "components": [{"type": "ScnLife", "hp": 50}]},
    {"template": "Scn/Guard"},
    {"template": "Scn/Guard", "name": "Guard 3",
     "children": [{"name": "Gun", "components": [{"type": "ScnHinge", "angle": 90}]}, {"name": "Radio"}]}])"));
  Scene* scene = world.scenes().loadScene("ScnGuards");
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());

  // The roots come in the order of the file, which the table below relies on.
  auto roots = scene->rootObjects();
  ASSERT_EQ(roots.size(), 3u);
  struct Expect {
    const char* name;
    int hp;
    float gunAngle;
    bool radio;
  };
  const Expect expected[] = {{"Guard 1", 50, 5, false}, {"Guard", 100, 5, false}, {"Guard 3", 100, 90, true}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    SceneObject* g = roots[i];
    EXPECT_EQ(g->name(), expected[i].name);
    EXPECT_EQ(g->tag(), "Guard");
    // The name of the template stays with the instance even where the scene renames it, as with
    // "Guard 1".
    EXPECT_EQ(g->templateName(), "Guard");
    EXPECT_FALSE(g->isTemplate());
    EXPECT_EQ(g->scene(), scene);
    auto* life = g->getComponent<ScnLife>();
    ASSERT_NE(life, nullptr);
    // An override of a type the template already has changes that component. Had it been added as
    // a second one, the old hp of 100 would still be there.
    ASSERT_EQ(g->getComponents<ScnLife>().size(), 1u);
    EXPECT_EQ(life->hp, expected[i].hp);
    SceneObject* gun = child(g, "Gun");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->getComponent<ScnHinge>()->angle, expected[i].gunAngle);
    EXPECT_EQ(life->target.get(), gun) << "an instance's references stay inside it";
    EXPECT_EQ(life->hinge.get(), gun->getComponent<ScnHinge>());
    EXPECT_EQ(child(g, "Radio") != nullptr, expected[i].radio);
  }
  EXPECT_EQ(roots[0]->transform().position(), hv::Vec3(1, 0, 2));
  // The hook ran once and already saw the overriding name, so overrides are in place before
  // onCreate.
  EXPECT_EQ(std::count(g_created.begin(), g_created.end(), "Guard 1"), 1);
  // The template itself is untouched.
  SceneObject* tpl = world.templates().load("Scn/Guard");
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(tpl->getComponent<ScnLife>()->hp, 100);
  EXPECT_EQ(child(tpl, "Gun")->getComponent<ScnHinge>()->angle, 5);
  // Still one child: the "Radio" of the third instance was not added to the template.
  EXPECT_EQ(tpl->transform().childCount(), 1u);
}

// A scene's pose that no float holds, or one beyond the placement bound, is one
// error line at its path and the object keeps the default (an instance's value
// stands in for its template's, as any override does).
TEST_F(SceneLoading, FarOrInfinitePosesAreOneErrorLineAndKeepTheDefault) {
  // The template's position differs from zero, so the cases can tell a kept template value from
  // the plain default.
  world.templates().registerSource("Scn/Post",
                                   R"({"format": 1, "object": {"name": "Post", "position": [4, 5, 6]}})");
  // The largest float is about 3.4e38, so 1e39 cannot be held at all, while 1000001 fits easily
  // and is refused for its distance alone. In the last case only the scale is bad, so the position
  // [4, 5, 6] of the template stays.
  struct Case {
    const char* object;
    const char* errorAt;
    hv::Vec3 position, scale;
  } cases[] = {
      {R"({"name": "A", "position": [1e39, 0, 0]})", "/objects/0/position:", {0, 0, 0}, {1, 1, 1}},
      {R"({"name": "A", "position": [0, 0, -1000001]})", "/objects/0/position:", {0, 0, 0}, {1, 1, 1}},
      {R"({"name": "A", "scale": [1, 2e6, 1]})", "/objects/0/scale:", {0, 0, 0}, {1, 1, 1}},
      {R"({"name": "A", "scale": [1, 1, -1e39]})", "/objects/0/scale:", {0, 0, 0}, {1, 1, 1}},
      {R"({"template": "Scn/Post", "position": [0, 1e300, 0]})",
       "/objects/0/position:",
       {0, 0, 0},
       {1, 1, 1}},
      {R"({"template": "Scn/Post", "scale": [3e7, 1, 1]})", "/objects/0/scale:", {4, 5, 6}, {1, 1, 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // The cases share one world and one capture, so the lines of the case before are dropped to
    // count one error each.
    log.clear();
    const std::string name = "ScnFar" + std::to_string(n++);
    world.scenes().registerSource(name, sceneJson(std::string("[") + c.object + "]"));
    Scene* scene = world.scenes().loadScene(name);
    ASSERT_NE(scene, nullptr);
    auto errors = log.errors();
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    // An error line gives the file, then the path of the value inside it; "/objects/0/scale:" is
    // the scale of the first root object.
    EXPECT_NE(errors[0].find(name + ".scene.json: " + c.errorAt), std::string::npos) << errors[0];
    auto roots = scene->rootObjects();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->transform().position(), c.position);
    EXPECT_EQ(roots[0]->transform().localScale(), c.scale);
  }
}

TEST_F(SceneLoading, RootObjectsReferToEachOtherByPath) {
  world.templates().registerSource("Scn/Guard", R"({"format": 1, "object": {
    "name": "Guard", "children": [{"name": "Gun"}]}})");
  // The roots refer to each other in both directions, to children, to a child inside a template
  // instance and to themselves. No order of building would have each target ready in time, so the
  // references can be resolved only after all roots exist.
  world.scenes().registerSource("ScnRefs", sceneJson(R"([
    {"name": "Door", "children": [{"name": "Hinge", "components": [
      {"type": "ScnHinge"}, {"type": "ScnLife", "target": "Lamp"}]}]},
    {"name": "Switch", "components": [{"type": "ScnLife", "target": "Door/Hinge", "hinge": "Door/Hinge",
      "watch": ["Door", "Sentry/Gun", "Lamp", "Switch"]}]},
    {"template": "Scn/Guard", "name": "Sentry"},
    {"name": "Lamp", "components": [{"type": "ScnLife", "target": "Switch"}]}])"));
  for (LoadMode mode : {LoadMode::Single, LoadMode::Additive}) {
    SCOPED_TRACE(mode == LoadMode::Single ? "loaded at once" : "loaded over frames");
    Scene* scene = nullptr;
    if (mode == LoadMode::Single) {
      scene = world.scenes().loadScene("ScnRefs");
    } else {
      // The copy left from the first round has to go first, or findByName could return objects of
      // the old scene.
      world.scenes().unloadScene("ScnRefs");
      auto load = world.scenes().loadSceneAsync("ScnRefs", LoadMode::Additive);
      runUntilDone(world, *load);
      scene = world.scenes().getSceneByName("ScnRefs");
    }
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
    SceneObject* door = world.findByName("Door");
    SceneObject* hinge = world.findByName("Hinge");
    SceneObject* sw = world.findByName("Switch");
    SceneObject* lamp = world.findByName("Lamp");
    SceneObject* sentry = world.findByName("Sentry");
    ASSERT_TRUE(door && hinge && sw && lamp && sentry);
    auto* s = sw->getComponent<ScnLife>();
    EXPECT_EQ(s->target.get(), hinge);
    EXPECT_EQ(s->hinge.get(), hinge->getComponent<ScnHinge>());
    ASSERT_EQ(s->watch.size(), 4u);
    EXPECT_EQ(s->watch[0].get(), door);
    // The path begins with the name given in the scene, "Sentry", not with the template's own
    // name, "Guard".
    EXPECT_EQ(s->watch[1].get(), child(sentry, "Gun"));
    EXPECT_EQ(s->watch[2].get(), lamp);
    EXPECT_EQ(s->watch[3].get(), sw);
    EXPECT_EQ(hinge->getComponent<ScnLife>()->target.get(), lamp) << "a reference to a later root";
    EXPECT_EQ(lamp->getComponent<ScnLife>()->target.get(), sw);
  }
}

// --- templates the scene names ------------------------------------------------------

std::string spawnerTemplate(const std::string& name, const std::string& fields) {
  // The comma is added only when there are fields, so an empty string gives a component with
  // nothing but its type and the text stays valid JSON.
  return R"({"format": 1, "object": {"name": ")" + name + R"(", "components": [{"type": "ScnSpawner")" +
         (fields.empty() ? "" : ", " + fields) + "}]}}";
}

// A gun that fires bullets and drops a casing, the bullet naming its gun back, a
// holder placed in the scene as an instance naming a hat, and a template nothing
// names.
void registerArmoury(hv::World& world) {
  auto& t = world.templates();
  // The gun and the bullet name each other, so the loader has to notice a template it already has,
  // or it would follow the pair for ever.
  t.registerSource("Pre/Gun", spawnerTemplate("Gun", R"("prefab": "Pre/Bullet", "drops": ["Pre/Casing"])"));
  t.registerSource("Pre/Bullet", spawnerTemplate("Bullet", R"("prefab": "Pre/Gun")"));
  t.registerSource("Pre/Casing", spawnerTemplate("Casing", ""));
  t.registerSource("Pre/Holder", spawnerTemplate("Holder", R"("prefab": "Pre/Hat")"));
  t.registerSource("Pre/Hat", spawnerTemplate("Hat", ""));
  t.registerSource("Pre/Unused", spawnerTemplate("Unused", ""));
  world.scenes().registerSource("Armoury", sceneJson(R"([
    {"name": "Shooter", "components": [{"type": "ScnSpawner", "prefab": "Pre/Gun"}]},
    {"template": "Pre/Holder", "name": "Rack"}])"));
}

TEST_F(SceneLoading, EveryTemplateTheSceneNamesIsLoadedBeforeItsObjectsRun) {
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "spread over frames" : "at once");
    // Each round has its own world, so templates loaded in the first cannot make the second pass.
    hv::World w;
    hv::LogCapture errors;
    registerArmoury(w);
    g_created.clear();
    if (async) {
      auto load = w.scenes().loadSceneAsync("Armoury");
      runUntilDone(w, *load, [] {});
      ASSERT_TRUE(load->isDone());
    } else {
      ASSERT_NE(w.scenes().loadScene("Armoury"), nullptr);
    }
    // Named by the scene, by an instance placed in it, and through those.
    for (const char* path : {"Pre/Gun", "Pre/Bullet", "Pre/Casing", "Pre/Hat"})
      EXPECT_NE(w.templates().loaded(path), nullptr) << path;
    // Registering a template's text does not load it. If it did, the checks above would prove
    // nothing about what the scene names.
    EXPECT_EQ(w.templates().loaded("Pre/Unused"), nullptr);
    EXPECT_EQ(w.templates().loaded("Pre/Holder"), nullptr) << "an instance is built in place, not loaded";
    // The scene's objects have run onCreate by now, and a template that was missing then would
    // have left an "unready" line.
    EXPECT_TRUE(g_created.empty()) << joined(g_created);
    // Spawning down the chain reads nothing more.
    SceneObject* gun = w.findByName("Shooter")->getComponent<ScnSpawner>()->prefab.get();
    ASSERT_NE(gun, nullptr);
    SceneObject* bullet = w.instantiate(*gun->getComponent<ScnSpawner>()->prefab.get());
    ASSERT_NE(bullet, nullptr);
    EXPECT_NE(w.instantiate(*gun->getComponent<ScnSpawner>()->drops.at(0).get()), nullptr);
    // The same object, not a second copy: the loop from gun to bullet and back ends at the
    // template already loaded.
    EXPECT_EQ(bullet->getComponent<ScnSpawner>()->prefab.get(), gun);
    w.frame(kFrameNs);
    // Getting a template that is not loaded yet gives an error line, so silence here means that
    // none of these calls had to load one.
    EXPECT_TRUE(errors.errors().empty()) << joined(errors.errors());
  }
}

// No scene is loaded here, so nothing has been loaded ahead. A first get() must still return the
// template, but it leaves an error line naming the path.
TEST_F(SceneLoading, ATemplateFirstReadDuringPlayIsLoadedWithOneErrorLine) {
  world.templates().registerSource("Pre/Late", spawnerTemplate("Late", R"("prefab": "Pre/Later")"));
  world.templates().registerSource("Pre/Later", spawnerTemplate("Later", ""));
  world.templates().registerSource("Pre/Other", spawnerTemplate("Other", ""));
  SceneObject* late = hv::TemplateRef("Pre/Late").get();
  ASSERT_NE(late, nullptr) << "the player loses nothing";
  ASSERT_EQ(log.errors().size(), 1u) << joined(log.errors());
  EXPECT_NE(log.errors()[0].find("\"Pre/Late\""), std::string::npos) << log.errors()[0];
  // Its own references came with it; the same path again says nothing more.
  EXPECT_NE(world.templates().loaded("Pre/Later"), nullptr);
  EXPECT_EQ(hv::TemplateRef("Pre/Late").get(), late);
  // "Pre/Later" was loaded because "Pre/Late" names it, so getting it directly is not a first read
  // and adds no line.
  EXPECT_EQ(hv::TemplateRef("Pre/Later").get(), world.templates().loaded("Pre/Later"));
  EXPECT_EQ(log.errors().size(), 1u) << joined(log.errors());
  // Each path has its line, once, even after it has to be read again.
  ASSERT_NE(hv::TemplateRef("Pre/Other").get(), nullptr);
  // Drops the loaded template, so the next get() has to read it again. The path has already been
  // reported, so the count stays at two.
  world.templates().forget("Pre/Other");
  ASSERT_NE(hv::TemplateRef("Pre/Other").get(), nullptr);
  ASSERT_EQ(log.errors().size(), 2u) << joined(log.errors());
  EXPECT_NE(log.errors()[1].find("\"Pre/Other\""), std::string::npos) << log.errors()[1];
  // A template that does not exist is the one line saying so.
  EXPECT_EQ(hv::TemplateRef("Pre/Nowhere").get(), nullptr);
  // Asking again for a missing template gives null again and no second line, so code that tries
  // each frame does not fill the log.
  EXPECT_EQ(hv::TemplateRef("Pre/Nowhere").get(), nullptr);
  ASSERT_EQ(log.errors().size(), 3u) << joined(log.errors());
  EXPECT_NE(log.errors()[2].find("not found: Pre/Nowhere"), std::string::npos) << log.errors()[2];
}

// --- bad scene files ------------------------------------------------------------

struct BadScene {
  // Used three times: in the printed parameter, as the test's name after cleaning, and as the
  // description for readers. It must stay unique once other characters have become underscores.
  const char* what;
  std::string name;
  std::string text;                       // empty: no such scene
  const char* errorAt;                    // fragment the one error line must contain
  std::function<void(hv::World&)> check;  // what still loads (null: nothing)
};

// GoogleTest calls this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const BadScene& c, std::ostream* os) { *os << c.what; }

class BadSceneContent : public ::testing::TestWithParam<BadScene> {};

// Runs each bad file through both ways of loading and expects the same from them: exactly one
// error line, and either no scene at all or a live one with the good parts in it.
TEST_P(BadSceneContent, GivesOneErrorLineAndLoadsWhatItCan) {
  const BadScene& c = GetParam();
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "loaded over frames" : "loaded at once");
    hv::World world;
    hv::LogCapture log;
    // A sound template for the case that names a missing one, so the instance beside the broken
    // one can still be built.
    world.templates().registerSource("Scn/Crate", R"({"format": 1, "object": {"name": "Crate"}})");
    if (!c.text.empty()) world.scenes().registerSource(c.name, c.text);
    Scene* scene = nullptr;
    if (async) {
      auto load = world.scenes().loadSceneAsync(c.name, LoadMode::Single);
      runUntilDone(world, *load);
      ASSERT_TRUE(load->isDone());
      // A load that fails is still done, so code waiting on isDone() does not wait for ever. A
      // null check stands for a file that gives no scene.
      EXPECT_EQ(load->failed(), c.check == nullptr);
      if (!load->failed()) scene = world.scenes().getSceneByName(c.name);
    } else {
      scene = world.scenes().loadScene(c.name);
    }
    auto errors = log.errors();
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_NE(errors[0].find(c.errorAt), std::string::npos) << errors[0];
    if (c.check) {
      ASSERT_NE(scene, nullptr);
      // A scene with one bad value is loaded like any other and becomes the active one.
      EXPECT_EQ(world.scenes().activeScene(), scene);
      c.check(world);
    } else {
      EXPECT_EQ(scene, nullptr);
    }
    // One more frame must add no second line, for example from work left over until the scene
    // first runs.
    world.frame(kFrameNs);
    EXPECT_EQ(log.errors().size(), 1u) << joined(log.errors());
  }
}

void findable(hv::World& w, std::initializer_list<const char*> names) {
  for (const char* n : names) EXPECT_NE(w.findByName(n), nullptr) << n;
}

// The first three cases give no scene: it does not exist, cannot be parsed or has a format number
// that is not accepted. In the others the damage is limited to one value, component or object, and
// each check looks at what was left around it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneContent,
    ::testing::Values(
        BadScene{"no such scene", "ScnNoSuchScene", "", "Scene not found: ScnNoSuchScene", nullptr},
        BadScene{"invalid JSON", "ScnBadJson", R"({"format": 1, "objects": [)",
                 "ScnBadJson.scene.json: /:", nullptr},
        BadScene{"format version from the future", "ScnFuture", R"({"format": 7, "objects": []})",
                 "ScnFuture.scene.json: /format:", nullptr},
        BadScene{"missing format version", "ScnNoFormat", R"({"objects": [{"name": "Still here"}]})",
                 "ScnNoFormat.scene.json: /:", [](hv::World& w) { findable(w, {"Still here"}); }},
        BadScene{"unknown top-level key", "ScnKey",
                 R"({"format": 1, "object": [], "objects": [{"name": "Still here"}]})",
                 "ScnKey.scene.json: /object:", [](hv::World& w) { findable(w, {"Still here"}); }},
        BadScene{"objects that are not an array", "ScnNotArray",
                 R"({"format": 1, "objects": {"name": "Lost"}})", "ScnNotArray.scene.json: /objects:",
                 [](hv::World& w) { EXPECT_EQ(w.findByName("Lost"), nullptr); }},
        BadScene{
            "unknown component type", "ScnType",
            sceneJson(
                R"([{"name": "A", "components": [{"type": "ScnNoSuchComponent"}, {"type": "ScnHinge"}]}])"),
            "ScnType.scene.json: /objects/0/components/0/type:",
            [](hv::World& w) {
              findable(w, {"A"});
              // The unknown component comes first in the list, so finding the hinge shows that
              // reading went on after it.
              EXPECT_NE(w.findByName("A")->getComponent<ScnHinge>(), nullptr);
            }},
        BadScene{
            "unknown field", "ScnField",
            sceneJson(R"([{"name": "A", "components": [{"type": "ScnLife", "hitpoints": 3, "hp": 4}]}])"),
            "ScnField.scene.json: /objects/0/components/0/hitpoints:",
            [](hv::World& w) { EXPECT_EQ(w.findByName("A")->getComponent<ScnLife>()->hp, 4); }},
        BadScene{
            "integer out of range", "ScnRange",
            sceneJson(R"([{"name": "A", "components": [{"type": "ScnLife", "hp": 3000000000}]}])"),
            "ScnRange.scene.json: /objects/0/components/0/hp:",
            [](hv::World& w) { EXPECT_EQ(w.findByName("A")->getComponent<ScnLife>()->hp, ScnLife().hp); }},
        BadScene{
            "template instance naming a missing template", "ScnMissingTemplate",
            sceneJson(R"([{"template": "Scn/NoSuchTemplate", "name": "Ghost"}, {"template": "Scn/Crate"}])"),
            "ScnMissingTemplate.scene.json: /objects/0/template:",
            [](hv::World& w) {
              findable(w, {"Crate"});
              // An instance without its template is left out completely; no empty object named
              // "Ghost" takes its place.
              EXPECT_EQ(w.findByName("Ghost"), nullptr);
            }},
        BadScene{"broken reference", "ScnBrokenRef",
                 sceneJson(R"([{"name": "Door"}, {"name": "Switch", "components": [
                   {"type": "ScnLife", "target": "Door/Nope", "watch": ["Door"]}]}])"),
                 "ScnBrokenRef.scene.json: /objects/1/components/0/target:",
                 [](hv::World& w) {
                   auto* life = w.findByName("Switch")->getComponent<ScnLife>();
                   // The broken reference reads as empty, while the list in the same component is
                   // still resolved.
                   EXPECT_TRUE(life->target.empty());
                   ASSERT_EQ(life->watch.size(), 1u);
                   EXPECT_EQ(life->watch[0].get(), w.findByName("Door"));
                 }},
        BadScene{"object name that is not a string", "ScnName",
                 sceneJson(R"([{"name": ["A"], "tag": "Finish"}])"), "ScnName.scene.json: /objects/0/name:",
                 [](hv::World& w) { EXPECT_NE(w.findWithTag("Finish"), nullptr); }}),
    [](const ::testing::TestParamInfo<BadScene>& info) {
      // Test names may hold only letters, digits and underscores, so "invalid JSON" becomes
      // "invalid_JSON". The cast is needed because isalnum is undefined for negative char values.
      std::string name;
      for (char ch : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
