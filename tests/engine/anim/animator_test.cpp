// The animator's state machine: transitions on parameters and exit times, play on
// a layer at a normalized time, events, time and speed, layer weights, tags, and
// what a bad controller file does.
#include "engine/anim/animator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/controller.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace {

using hv::Animator;

// Receives animation events and notes each call with its argument.
class EventProbe : public hv::Component {
  HV_CLASS(EventProbe, hv::Component)
 public:
  std::vector<std::string> calls;
  void Step() { calls.push_back("Step"); }
  void Say(int n) { calls.push_back("Say " + std::to_string(n)); }
  void Aim(float f) { calls.push_back("Aim " + std::to_string(f).substr(0, 4)); }
  void Note(std::string s) { calls.push_back("Note " + s); }
  static void reflect(hv::ClassBuilder<EventProbe>& c) {
    c.method("Step", &EventProbe::Step)
        .method("Say", &EventProbe::Say)
        .method("Aim", &EventProbe::Aim)
        .method("Note", &EventProbe::Note);
  }
};

constexpr const char* kPerson = R"({
  "format": 1,
  "parameters": [
    {"name": "ifRunning", "type": "bool"},
    {"name": "IfScared", "type": "bool"},
    {"name": "AmSet", "type": "int", "default": 11},
    {"name": "fear", "type": "float", "default": 0.5},
    {"name": "Die", "type": "trigger"}
  ],
  "layers": [
    {"name": "Base", "defaultState": "Idle", "states": [
       {"name": "Idle", "length": 1},
       {"name": "Walk", "length": 1, "tag": "move", "clip": "DclassBones|Walk", "events": [
          {"time": 0, "method": "Step"}, {"time": 0.5, "method": "Say", "arg": 7},
          {"time": 0.75, "method": "Aim", "arg": 1.5}, {"time": 0.9, "method": "Note", "arg": "left"}]},
       {"name": "IfScaredState", "tag": "scared", "length": 0.5, "loop": false},
       {"name": "DclassBones|MAttack", "length": 0.4, "loop": false},
       {"name": "Slow", "length": 2, "speed": 0.5},
       {"name": "stanned", "length": 1},
       {"name": "Dead", "length": 1, "loop": false}
     ],
     "transitions": [
       {"from": "Idle", "to": "Walk", "conditions": [{"param": "ifRunning", "op": "true"}]},
       {"from": "Walk", "to": "Idle", "conditions": [{"param": "ifRunning", "op": "false"}]},
       {"from": "*", "to": "IfScaredState", "conditions": [{"param": "IfScared"}]},
       {"from": "IfScaredState", "to": "Idle", "exitTime": 1},
       {"from": "Idle", "to": "DclassBones|MAttack", "conditions": [{"param": "AmSet", "op": "equals", "value": 12}]},
       {"from": "DclassBones|MAttack", "to": "Idle", "exitTime": 1, "duration": 0.1},
       {"from": "Idle", "to": "Slow", "conditions": [{"param": "fear", "op": "greater", "value": 0.8}]},
       {"from": "*", "to": "Dead", "conditions": [{"param": "Die"}]}
     ]},
    {"name": "Hurt", "weight": 0, "states": [
       {"name": "Empty", "length": 1},
       {"name": "Xhurt", "length": 1, "loop": false, "events": [{"time": 0.5, "method": "Step"}]}]},
    {"name": "Walking", "weight": 0.25, "states": [{"name": "walking", "length": 1}]}
  ]
})";

struct AnimatorTest : ::testing::Test {
  hv::World world;
  hv::SceneObject* obj = nullptr;
  Animator* anim = nullptr;
  EventProbe* probe = nullptr;

  void SetUp() override {
    hv::AnimatorController::registerSource("Test/Person", kPerson);
    obj = world.createObject("Person");
    probe = obj->addComponent<EventProbe>();
    anim = obj->addComponent<Animator>();
    anim->controller.path = "Test/Person";
  }
  void TearDown() override { hv::AnimatorController::clearCache(); }
  // Frames of 20 ms of game time.
  void run(int frames) {
    for (int i = 0; i < frames; ++i) world.frame(20'000'000);
  }
  std::string state(int layer = 0) { return anim->getCurrentStateInfo(layer).name; }
};

TEST_F(AnimatorTest, TransitionsFollowParametersAndExitTimes) {
  struct Case {
    const char* name;
    std::function<void(Animator&)> act;
    int frames;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"default state", [](Animator&) {}, 3, "Idle"},
      {"bool on", [](Animator& a) { a.setBool("ifRunning", true); }, 1, "Walk"},
      {"int equal", [](Animator& a) { a.setInteger("AmSet", 12); }, 1, "DclassBones|MAttack"},
      {"int not equal", [](Animator& a) { a.setInteger("AmSet", 13); }, 5, "Idle"},
      {"float greater", [](Animator& a) { a.setFloat("fear", 0.9f); }, 1, "Slow"},
      {"float not greater", [](Animator& a) { a.setFloat("fear", 0.8f); }, 3, "Idle"},
      {"any state",
       [](Animator& a) {
         a.play("stanned");
         a.setBool("IfScared", true);
       },
       1, "IfScaredState"},
      {"trigger", [](Animator& a) { a.setTrigger("Die"); }, 1, "Dead"},
      // 0.4 s of attack: still in it at 0.38 s, back to idle once it has played out.
      {"before exit time", [](Animator& a) { a.setInteger("AmSet", 12); }, 1 + 19, "DclassBones|MAttack"},
      {"after exit time", [](Animator& a) { a.setInteger("AmSet", 12); }, 1 + 20, "Idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    anim->rebind();
    c.act(*anim);
    run(c.frames);
    EXPECT_EQ(state(), c.expected);
  }
}

// When several transitions hold in the same frame, the first one tried wins: the
// any-state ones in file order, then the current state's own in file order; an
// any-state one into the current state is passed over and the rest still run.
TEST_F(AnimatorTest, WhenSeveralTransitionsHoldTheFirstTriedWins) {
  struct Case {
    const char* name;
    std::function<void(Animator&)> act;
    std::vector<std::string> statesAfterEachFrame;
  };
  const std::vector<Case> cases = {
      {"any-state before the state's own, though later in the file",
       [](Animator& a) {
         a.setBool("ifRunning", true);
         a.setBool("IfScared", true);
       },
       {"IfScaredState"}},
      {"the state's own in file order",
       [](Animator& a) {
         a.setFloat("fear", 0.9f);
         a.setInteger("AmSet", 12);
       },
       {"DclassBones|MAttack"}},
      {"any-state in file order; the trigger of the one not taken stays set",
       [](Animator& a) {
         a.setTrigger("Die");
         a.setBool("IfScared", true);
       },
       {"IfScaredState", "Dead"}},
      {"an any-state one into the current state does not block its exit",
       [](Animator& a) {
         a.play("IfScaredState", 0, 0.99f);
         a.setBool("IfScared", true);
       },
       {"Idle", "IfScaredState"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    anim->rebind();
    c.act(*anim);
    for (size_t f = 0; f < c.statesAfterEachFrame.size(); ++f) {
      run(1);
      EXPECT_EQ(state(), c.statesAfterEachFrame[f]) << "after frame " << f + 1;
    }
  }
}

TEST_F(AnimatorTest, TriggerIsUsedUpAndAnyStateDoesNotRestartItself) {
  anim->setTrigger("Die");
  run(1);
  EXPECT_FALSE(anim->getBool("Die"));
  anim->setBool("IfScared", true);
  run(1);
  ASSERT_EQ(state(), "IfScaredState");
  run(10);  // 0.2 s of a 0.5 s state: not re-entered every frame
  EXPECT_NEAR(anim->getCurrentStateInfo(0).normalizedTime, 0.4f, 1e-3f);
}

TEST_F(AnimatorTest, PlayOnALayerAtANormalizedTime) {
  anim->play("Xhurt", 1, 0.5f);
  EXPECT_EQ(state(1), "Xhurt");
  EXPECT_EQ(state(0), "Idle");
  EXPECT_FLOAT_EQ(anim->getCurrentStateInfo(1).normalizedTime, 0.5f);
  run(5);
  EXPECT_NEAR(anim->getCurrentStateInfo(1).normalizedTime, 0.6f, 1e-4f);

  anim->play("Xhurt", 1);  // already playing: goes on
  EXPECT_NEAR(anim->getCurrentStateInfo(1).normalizedTime, 0.6f, 1e-4f);
  anim->play("Xhurt", 1, 0);  // from its start
  EXPECT_FLOAT_EQ(anim->getCurrentStateInfo(1).normalizedTime, 0);

  anim->play("walking");  // layer -1: found on layer 2
  EXPECT_EQ(state(2), "walking");
  anim->setBool("ifRunning", true);
  anim->play("Walk");
  run(5);
  anim->setBool("ifRunning", false);
  anim->play("Idle");  // another state starts from 0
  EXPECT_FLOAT_EQ(anim->getCurrentStateInfo(0).normalizedTime, 0);

  hv::LogCapture log;
  anim->play("Fly", 0);
  anim->play("Fly", 0);
  EXPECT_EQ(state(), "Idle");
  EXPECT_EQ(log.warnings().size(), 1u);
  anim->play("Walk", 1);  // exists, but not on that layer
  EXPECT_EQ(state(1), "Xhurt");
}

TEST_F(AnimatorTest, EventsFireOncePerLoopWithTheirArguments) {
  anim->setBool("ifRunning", true);
  anim->play("Walk");
  run(12);  // 0.24 s: the start event only
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Step"}));
  run(1);  // 0.26 s: not yet at 0.5
  EXPECT_EQ(probe->calls.size(), 1u);
  run(38);  // 1.02 s: the whole first pass and the start of the second
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Step", "Say 7", "Aim 1.50", "Note left", "Step"}));
  probe->calls.clear();
  run(100);  // two more loops
  EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Say 7"), 2);
  EXPECT_EQ(std::count(probe->calls.begin(), probe->calls.end(), "Step"), 2);
}

TEST_F(AnimatorTest, EventsOnASilentLayerOrAFrozenAnimatorDoNotFire) {
  anim->play("Xhurt", 1, 0);  // layer 1 weight 0 in the file
  run(30);
  EXPECT_TRUE(probe->calls.empty());
  anim->setLayerWeight(1, 1);
  anim->play("Xhurt", 1, 0);
  run(30);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Step"}));

  probe->calls.clear();
  anim->speed = 0;
  anim->play("Walk");
  run(100);
  EXPECT_TRUE(probe->calls.empty());
  EXPECT_FLOAT_EQ(anim->getCurrentStateInfo(0).normalizedTime, 0);
}

// Each event reaches the components the object has when it fires: one added
// after the first firings hears the next, one destroyed hears no more, and the
// last going leaves the event without a receiver.
TEST_F(AnimatorTest, EventsReachTheComponentsOfTheMomentTheyFire) {
  anim->setBool("ifRunning", true);
  anim->play("Walk");
  run(12);  // the start event
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"Step"}));
  auto* late = anim->sceneObject().addComponent<EventProbe>();
  run(39);  // the rest of the first pass and the start of the second
  EXPECT_EQ(late->calls, (std::vector<std::string>{"Say 7", "Aim 1.50", "Note left", "Step"}));
  EXPECT_EQ(probe->calls.size(), 5u);
  world.destroy(probe);
  run(25);  // past 0.5 of the second pass
  EXPECT_EQ(late->calls.back(), "Say 7");
  hv::LogCapture log;
  world.destroy(late);
  run(50);
  EXPECT_EQ(log.warnings().size(), 4u) << "Aim, Note, Step and Say: nobody left to hear them";
}

TEST_F(AnimatorTest, EventWithoutAReceiverWarnsOnce) {
  world.destroy(probe);
  run(1);
  hv::LogCapture log;
  anim->setBool("ifRunning", true);
  anim->play("Walk");
  run(120);
  ASSERT_EQ(log.warnings().size(), 4u);  // one per method name, not per firing
  EXPECT_NE(log.warnings()[0].find("Step"), std::string::npos);
}

TEST_F(AnimatorTest, NormalizedTimeFollowsLengthAndSpeeds) {
  struct Case {
    const char* state;
    float animatorSpeed;
    int frames;
    float expected;
  };
  const Case cases[] = {
      {"Idle", 1, 25, 0.5f},   // 0.5 s of a 1 s state
      {"Idle", 2, 25, 1.0f},   // twice as fast
      {"Idle", 1, 75, 1.5f},   // a loop counts on past 1
      {"Slow", 1, 50, 0.25f},  // 2 s long at state speed 0.5
      {"Dead", 1, 100, 2.0f},  // a non-looping state holds its last pose, time goes on
      {"Idle", 0, 50, 0.0f},   // speed 0 freezes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " x" + std::to_string(c.animatorSpeed));
    anim->rebind();
    anim->speed = c.animatorSpeed;
    anim->play(c.state, 0, 0);
    run(c.frames);
    auto info = anim->getCurrentStateInfo(0);
    EXPECT_EQ(info.name, c.state);
    EXPECT_NEAR(info.normalizedTime, c.expected, 1e-3f);
  }
  anim->play("Slow");
  EXPECT_FLOAT_EQ(anim->getCurrentStateInfo(0).length, 2);
}

TEST_F(AnimatorTest, TimeScaleSlowsTheAnimator) {
  world.time().timeScale = 0.5;
  anim->play("Idle", 0, 0);
  run(50);
  EXPECT_NEAR(anim->getCurrentStateInfo(0).normalizedTime, 0.5f, 1e-3f);
}

TEST_F(AnimatorTest, LayerWeightsAndIndexes) {
  EXPECT_EQ(anim->layerCount(), 3);
  EXPECT_FLOAT_EQ(anim->getLayerWeight(0), 1);
  EXPECT_FLOAT_EQ(anim->getLayerWeight(1), 0);
  EXPECT_FLOAT_EQ(anim->getLayerWeight(2), 0.25f);
  anim->setLayerWeight(2, 0.75f);
  EXPECT_FLOAT_EQ(anim->getLayerWeight(2), 0.75f);
  EXPECT_EQ(anim->getLayerIndex("Walking"), 2);
  EXPECT_EQ(anim->getLayerIndex("None"), -1);

  hv::LogCapture log;
  anim->setLayerWeight(5, 1);
  EXPECT_FLOAT_EQ(anim->getLayerWeight(5), 0);
  EXPECT_FLOAT_EQ(anim->getLayerWeight(-1), 0);
  EXPECT_TRUE(anim->getCurrentStateInfo(7).name.empty());
  EXPECT_EQ(log.warnings().size(), 3u);  // once per bad index
}

TEST_F(AnimatorTest, NamesTagsClipsAndParameterDefaults) {
  anim->play("Walk");
  auto info = anim->getCurrentStateInfo(0);
  EXPECT_TRUE(info.isName("Walk"));
  EXPECT_FALSE(info.isName("Idle"));
  EXPECT_TRUE(info.isTag("move"));
  EXPECT_FALSE(info.isTag("scared"));
  EXPECT_FALSE(info.isTag(""));  // an untagged state matches no tag
  EXPECT_EQ(anim->getCurrentClipName(0), "DclassBones|Walk");
  EXPECT_EQ(anim->getCurrentClipName(2), "walking");  // no clip: the state's name
  anim->play("IfScaredState");
  EXPECT_TRUE(anim->getCurrentStateInfo(0).isTag("scared"));

  EXPECT_EQ(anim->getInteger("AmSet"), 11);
  EXPECT_FLOAT_EQ(anim->getFloat("fear"), 0.5f);
  EXPECT_FALSE(anim->getBool("ifRunning"));
  hv::LogCapture log;
  anim->setInteger("ifRunning", 3);  // a bool used as an int
  anim->setBool("Nope", true);
  anim->setBool("Nope", true);
  EXPECT_FALSE(anim->getBool("ifRunning"));
  EXPECT_EQ(log.warnings().size(), 2u);
}

TEST_F(AnimatorTest, ChangingTheControllerRebinds) {
  hv::AnimatorController::registerSource("Test/Door", R"({"format": 1,
    "parameters": [{"name": "Timer", "type": "int"}],
    "layers": [{"states": [{"name": "Closed"}, {"name": "Open"}],
                "transitions": [{"from": "Closed", "to": "Open",
                                 "conditions": [{"param": "Timer", "op": "greater", "value": 0}]}]}]})");
  anim->controller.path = "Test/Door";
  EXPECT_EQ(anim->layerCount(), 1);
  anim->setInteger("Timer", 45);
  run(1);
  EXPECT_EQ(state(), "Open");
}

// A bad value is one error line naming the file and the JSON path; everything
// else in the file still loads.
TEST(AnimatorControllerFile, BadValuesAreOneErrorLineAndTakeDefaults) {
  struct Case {
    const char* json;
    const char* path;  // expected in the error line
  };
  const Case cases[] = {
      {R"({"format": 1, "layers": [{"states": [{"name": "A", "length": "long"}, {"name": "B"}]}]})",
       "/layers/0/states/0/length"},
      {R"({"format": 1, "layers": [{"states": [{"name": "A", "length": -1}, {"name": "B"}]}]})",
       "/layers/0/states/0/length"},
      {R"({"format": 1, "layers": [{"states": [{"name": "A", "pose": "dance"}, {"name": "B"}]}]})",
       "/layers/0/states/0/pose"},
      {R"({"format": 1, "layers": [{"states": [{"name": "A", "wobble": 1}, {"name": "B"}]}]})",
       "/layers/0/states/0/wobble"},
      {R"({"format": 1, "layers": [{"states": [{"name": "A"}, {"name": "B"}],
          "transitions": [{"from": "A", "to": "C", "exitTime": 1}]}]})",
       "/layers/0/transitions/0/to"},
      {R"({"format": 1, "parameters": [{"name": "p", "type": "int"}], "layers": [{"states": [{"name": "A"}, {"name": "B"}],
          "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "p", "op": "true"}]}]}]})",
       "/layers/0/transitions/0/conditions/0/op"},
      {R"({"format": 1, "layers": [{"states": [{"name": "A"}, {"name": "B"}],
          "transitions": [{"from": "A", "to": "B"}]}]})",
       "/layers/0/transitions/0"},
      {R"({"format": 1, "parameters": [{"name": "p", "type": "colour"}], "layers": [{"states": [{"name": "A"}, {"name": "B"}]}]})",
       "/parameters/0/type"},
      {R"({"format": 1, "layers": [{"states": [{"name": "A", "events": [{"time": 2, "method": "Step"}]}, {"name": "B"}]}]})",
       "/layers/0/states/0/events/0/time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    hv::LogCapture log;
    auto ctl = hv::AnimatorController::parse(c.json, "assets/resources/Bad.controller.json", "Bad");
    ASSERT_EQ(log.errors().size(), 1u) << (log.errors().empty() ? "" : log.errors()[0]);
    EXPECT_NE(log.errors()[0].find("assets/resources/Bad.controller.json: " + std::string(c.path) + ":"),
              std::string::npos)
        << log.errors()[0];
    ASSERT_EQ(ctl->layers.size(), 1u);
    ASSERT_EQ(ctl->layers[0].states.size(), 2u);
    EXPECT_FLOAT_EQ(ctl->layers[0].states[0].length, 1);
    EXPECT_TRUE(ctl->layers[0].transitions.empty());
  }
}

TEST(AnimatorControllerFile, UnreadableOrMissingFileGivesAnEmptyController) {
  hv::World world;
  {
    hv::LogCapture log;
    auto ctl =
        hv::AnimatorController::parse("{\"format\": 1, \"layers\": [", "Broken.controller.json", "Broken");
    EXPECT_TRUE(ctl->layers.empty());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("Broken.controller.json"), std::string::npos);
  }
  hv::LogCapture log;
  auto* obj = world.createObject("X");
  auto* anim = obj->addComponent<Animator>();
  anim->controller.path = "No/Such";
  EXPECT_EQ(anim->layerCount(), 0);
  anim->play("Idle");
  anim->setBool("x", true);
  EXPECT_TRUE(anim->getCurrentStateInfo(0).name.empty());
  world.frame(20'000'000);
  EXPECT_EQ(log.errors().size(), 1u);
  hv::AnimatorController::clearCache();
}

}  // namespace

namespace {

// More layers and parameters than an animator keeps inline: they move to the heap
// and keep their values and defaults.
TEST(AnimatorSize, ManyLayersAndParametersKeepTheirValues) {
  std::string params, layers;
  for (int i = 0; i < 12; ++i)
    params += std::string(i ? "," : "") + R"({"name": "p)" + std::to_string(i) +
              R"(", "type": "int", "default": )" + std::to_string(100 + i) + "}";
  for (int i = 0; i < 7; ++i)
    layers += std::string(i ? "," : "") + R"({"name": "L)" + std::to_string(i) + R"(", "weight": 0.)" +
              std::to_string(i) + R"(, "states": [{"name": "S)" + std::to_string(i) + R"(", "length": 1}]})";
  hv::AnimatorController::registerSource(
      "Test/Many", R"({"format": 1, "parameters": [)" + params + R"(], "layers": [)" + layers + "]}");
  hv::World world;
  hv::LogCapture log;
  auto* a = world.createObject("Many")->addComponent<Animator>();
  a->controller.path = "Test/Many";
  ASSERT_EQ(a->layerCount(), 7);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a->getInteger("p" + std::to_string(i)), 100 + i);
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(a->getLayerWeight(i), i / 10.f);
  a->setInteger("p11", 5);
  a->setLayerWeight(6, 0.25f);
  world.frame(20'000'000);
  EXPECT_EQ(a->getInteger("p11"), 5);
  EXPECT_EQ(a->getInteger("p0"), 100);
  EXPECT_EQ(a->getLayerWeight(6), 0.25f);
  EXPECT_EQ(a->getCurrentStateInfo(6).name, "S6");
  EXPECT_GT(a->currentNormalizedTime(6), 0.f);
  // Rebound to a small controller: back inside the animator, nothing left over.
  a->controller.path = "Test/Figure2";
  hv::AnimatorController::registerSource("Test/Figure2",
                                         R"({"format": 1, "parameters": [{"name": "x", "type": "int"}],
    "layers": [{"states": [{"name": "Idle", "length": 1}]}]})");
  a->rebind();
  EXPECT_EQ(a->layerCount(), 1);
  EXPECT_EQ(a->getInteger("x"), 0);
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
  hv::AnimatorController::clearCache();
}

}  // namespace

// A gun's controller: at rest in a loop nothing can leave, firing on demand.
constexpr const char* kGun = R"({
  "format": 1,
  "parameters": [],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [
       {"name": "Idle", "length": 1},
       {"name": "Fire", "length": 0.1, "loop": false, "events": [{"time": 0, "method": "Step"}]}],
     "transitions": [{"from": "Fire", "to": "Idle", "exitTime": 1}]}]
})";

// An animator in a state nothing can leave stops being updated, yet reads as if
// it had been: its time counts on, play() and a new controller bring it back,
// and a disabled one's time stands still.
TEST_F(AnimatorTest, AnAnimatorAtRestSkipsItsUpdatesWithoutLosingTime) {
  hv::AnimatorController::registerSource("Test/Gun", kGun);
  anim->controller.path = "Test/Gun";
  world.setProfiling(true);
  auto updates = [&] {
    for (const auto& e : world.profile())
      if (e.name == "update Animator") return static_cast<int64_t>(e.calls);
    return int64_t{0};
  };
  run(50);
  EXPECT_EQ(updates(), 1) << "one update finds nothing can happen, then it rests";
  EXPECT_NEAR(anim->currentNormalizedTime(0), 1.0f, 1e-4f) << "1 s in a 1 s loop";
  run(25);
  EXPECT_NEAR(anim->getCurrentStateInfo(0).normalizedTime, 1.5f, 1e-4f);

  anim->play("Fire", 0, 0);
  run(1);
  EXPECT_EQ(probe->calls, std::vector<std::string>{"Step"}) << "woken by play(): the event fires";
  run(5);
  EXPECT_EQ(state(), "Idle") << "the exit-time transition ran";
  const int64_t before = updates();
  run(10);
  EXPECT_EQ(updates(), before + 1) << "at rest again, once its new state's transitions were tried";

  anim->setEnabled(false);
  const float frozen = anim->currentNormalizedTime(0);
  run(25);
  EXPECT_FLOAT_EQ(anim->currentNormalizedTime(0), frozen) << "no time passes while disabled";
  anim->setEnabled(true);
  run(25);
  EXPECT_NEAR(anim->currentNormalizedTime(0), frozen + 0.5f, 1e-4f);

  run(5);
  anim->controller.path = "Test/Person";
  run(1);
  anim->setBool("ifRunning", true);
  run(1);
  EXPECT_EQ(state(), "Walk") << "a new controller's transitions run again";
  world.setProfiling(false);
}

namespace {

// Runs a function from its own update: placed before or after the animators in
// the frame, it reads and drives them mid-frame.
class FrameDriver : public hv::Component {
 public:
  std::function<void()> onUpdate;
  void update() override {
    if (onUpdate) onUpdate();
  }
};

// A scripted crowd of six figures on the person controller over 900 frames of
// uneven length (pauses, a spike, slow and fast time), driven between frames and
// from updates on either side of theirs. Returns everything that can be observed:
// the events each figure got per frame, and the states and exact times read.
std::vector<std::string> scriptedCrowd(bool resting, int64_t* updateCalls) {
  Animator::setRestingAllowed(resting);
  hv::World world;
  world.setProfiling(true);
  std::vector<std::string> seen;
  auto* before = world.createObject("Before")->addComponent<FrameDriver>();
  std::vector<Animator*> anims;
  std::vector<EventProbe*> probes;
  for (int i = 0; i < 6; ++i) {
    hv::SceneObject* o = world.createObject("Figure" + std::to_string(i));
    probes.push_back(o->addComponent<EventProbe>());
    anims.push_back(o->addComponent<Animator>());
    anims.back()->controller.path = "Test/Person";
  }
  auto* after = world.createObject("After")->addComponent<FrameDriver>();
  int frame = 0;
  auto note = [&](const char* who) {
    for (size_t i = 0; i < anims.size(); ++i) {
      std::string line = std::string(who) + " " + std::to_string(frame) + " #" + std::to_string(i);
      for (int l = 0; l < 3; ++l) {
        char t[32];
        std::snprintf(t, sizeof t, " %a", static_cast<double>(anims[i]->currentNormalizedTime(l)));
        line += " " + anims[i]->getCurrentStateInfo(l).name + t;
      }
      seen.push_back(line);
    }
  };
  before->onUpdate = [&] {
    if (frame % 37 == 0) note("before");
    if (frame == 260) anims[0]->setBool("IfScared", true);
    if (frame == 610) anims[5]->play("Walk", 0, 0.3f);
  };
  after->onUpdate = [&] {
    if (frame % 41 == 0) note("after");
    if (frame == 300) anims[0]->setBool("IfScared", false);
    if (frame == 330) anims[4]->setLayerWeight(1, 0);
  };
  for (int i = 0; i < 6; ++i) anims[static_cast<size_t>(i)]->play("Walk", 0, 0.13f * static_cast<float>(i));
  uint32_t lcg = 12345;
  for (frame = 0; frame < 900; ++frame) {
    lcg = lcg * 1664525u + 1013904223u;
    int64_t ms = 8 + static_cast<int64_t>((lcg >> 16) % 30);
    if (frame % 150 == 149) ms = 0;  // a paused frame
    if (frame == 480) ms = 250;      // a hitch
    world.time().timeScale = frame >= 300 && frame < 400 ? 0.5 : frame >= 400 && frame < 450 ? 2.0 : 1.0;
    // What a crowd's brains do every step: the same values again, which change nothing.
    for (Animator* a : anims) {
      a->setBool("ifRunning", a->getBool("ifRunning"));
      a->setLayerWeight(2, frame % 2 ? 0.25f : 0.5f);
      (void)a->getLayerWeight(1);
    }
    if (frame % 97 == 0) {
      Animator* a = anims[static_cast<size_t>(frame / 97) % anims.size()];
      a->setBool("ifRunning", !a->getBool("ifRunning"));
    }
    if (frame == 150) anims[2]->setInteger("AmSet", 12);
    if (frame == 152) anims[2]->setInteger("AmSet", 11);
    if (frame == 200) anims[3]->setFloat("fear", 0.9f);
    if (frame == 250) {
      anims[4]->setLayerWeight(1, 1);
      anims[4]->play("Xhurt", 1, 0);
    }
    if (frame == 700) anims[1]->setTrigger("Die");
    if (frame % 53 == 0) note("between");
    world.frame(ms * 1'000'000);
    for (size_t i = 0; i < probes.size(); ++i) {
      for (const std::string& c : probes[i]->calls)
        seen.push_back(std::to_string(frame) + " #" + std::to_string(i) + " " + c);
      probes[i]->calls.clear();
    }
  }
  note("end");
  *updateCalls = 0;
  for (const auto& e : world.profile())
    if (e.name == "update Animator") *updateCalls = static_cast<int64_t>(e.calls);
  Animator::setRestingAllowed(true);
  return seen;
}

}  // namespace

// Resting is invisible: the same crowd, run with every animator updated every
// frame and with resting allowed, gets the same events in the same frames and
// reads the same states and bit for bit the same times, wherever in the frame it
// is read from; only the number of updates differs.
TEST_F(AnimatorTest, ACrowdAtRestBehavesAsOneUpdatedEveryFrame) {
  int64_t everyFrame = 0, withRests = 0;
  const std::vector<std::string> plain = scriptedCrowd(false, &everyFrame);
  const std::vector<std::string> rested = scriptedCrowd(true, &withRests);
  ASSERT_EQ(plain.size(), rested.size());
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i], rested[i]) << "line " << i;
  EXPECT_EQ(everyFrame, 6 * 900);
  EXPECT_LT(withRests, everyFrame / 2) << "most frames of a walk change nothing but the time";
  // The script reaches what it means to: events, the attack and its fade, the
  // slow state, the hurt layer, the death.
  auto has = [&](const std::string& part) {
    return std::any_of(plain.begin(), plain.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("Say 7") && has("Note left") && has("Aim 1.50"));
  EXPECT_TRUE(has("#4 Step")) << "the hurt layer's event";
  EXPECT_TRUE(has("DclassBones|MAttack") && has("Slow") && has("IfScaredState") && has("Dead"));
}

TEST(AnimatorPaths, SameTextWhateverTheLengthAndWhereverTheyDiffer) {
  const std::string base = "People/Person.controller.json";  // 29 characters
  for (size_t n = 0; n <= base.size(); ++n) {
    const std::string a = base.substr(0, n);
    EXPECT_TRUE(hv::anim_detail::sameText(a, std::string(a))) << n;
    // Inside a longer text, as a parameter name taken out of a line would be.
    EXPECT_TRUE(hv::anim_detail::sameText(a, std::string_view(base).substr(0, n))) << n;
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ 1);
      EXPECT_FALSE(hv::anim_detail::sameText(a, b)) << n << " differ at " << at;
    }
    if (n > 0) {
      EXPECT_FALSE(hv::anim_detail::sameText(a, base.substr(0, n - 1))) << n;
    }
  }
}

// Parameters are found by their whole name: names that share a length or a
// beginning with another are told apart, and a near miss finds nothing.
TEST(AnimatorControllerFile, ParametersAreFoundByTheWholeName) {
  hv::LogCapture log;
  auto ctl = hv::AnimatorController::parse(
      R"({"format": 1, "parameters": [
          {"name": "ifRunning", "type": "bool"}, {"name": "ifRunnin2", "type": "bool"},
          {"name": "ifRunningFast", "type": "bool"}, {"name": "i", "type": "int"},
          {"name": "Timer", "type": "int"}],
          "layers": [{"states": [{"name": "A"}]}]})",
      "Names.controller.json", "Names");
  const struct {
    const char* name;
    int want;
  } cases[] = {{"ifRunning", 0}, {"ifRunnin2", 1},      {"ifRunningFast", 2}, {"i", 3},       {"Timer", 4},
               {"ifRunnin", -1}, {"ifRunningFasT", -1}, {"timer", -1},        {"Timer ", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(ctl->findParameter(c.name), c.want) << '"' << c.name << '"';
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
}
