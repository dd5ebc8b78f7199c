// Names, the speech bubble and its switcher, voices, footsteps, blinking eyes,
// and the person templates that carry them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_service.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/untie_child.h"
#include "game/people/audio_switcher.h"
#include "game/people/comment_cloud.h"
#include "game/people/dclass.h"
#include "game/people/dclass_eyes.h"
#include "game/people/man_names.h"
#include "game/people/voices_on.h"
#include "game/people/walk_sounds.h"

namespace {

using Halvane::AudioSwitcher;
using Halvane::CommentCloud;
using Halvane::Dclass;
using Halvane::ManNames;

// Clips far longer than any test, so every play stays a live voice and the
// service's voice count is the number of plays so far.
hv::SoundRef longClip(const std::string& name) {
  // The path is built from the name alone and registered outside the world, so each sound a test
  // wants to keep distinct needs its own name.
  std::string path = "builtin:identity_test/" + name;
  // The samples are all zeros: the tests count voices and never listen to them. The clip is
  // registered under the same path the returned SoundRef carries, which ties the two together.
  hv::AudioClip::registerClip(path, std::make_shared<hv::AudioClip>(path, std::vector<float>(48000 * 60, 0.f),
                                                                    1, hv::kMixerFrequency));
  return hv::SoundRef{path};
}

// GoogleTest builds a new fixture for each test, so each one starts with its own world and a voice
// count that earlier tests have not touched.
struct IdentityTest : ::testing::Test {
  hv::World world;

  // The fixed seed makes blinking, voice tries and other random choices repeat from run to run, so
  // the counts and margins below give the same result each time.
  IdentityTest() { hv::Random::seed(7); }

  // One 20 ms frame is one physics step.
  void step(int n = 1) {
    // The argument is in nanoseconds, so 50 steps make one second; the frame counts in the tests
    // convert at that rate.
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
  size_t plays() { return world.service<hv::AudioService>().voiceCount(); }

  // Builds a bare person: one object with a Dclass and nothing else. Tests hang the parts they
  // need under it.
  Dclass* person(const std::string& name) {
    hv::SceneObject* o = world.createObject(name);
    return o->addComponent<Dclass>();
  }
};

TEST(ManNamesTest, TablesAreFullAndEveryEntryCanBeDrawn) {
  ASSERT_EQ(ManNames::names.size(), 37u);
  ASSERT_EQ(ManNames::surnames.size(), 32u);
  std::set<std::string> names(ManNames::names.begin(), ManNames::names.end());
  // A set drops repeats, so a set as large as its table proves that no entry occurs twice. The
  // same sets then serve as the lists of legal draws.
  std::set<std::string> surnames(ManNames::surnames.begin(), ManNames::surnames.end());
  EXPECT_EQ(names.size(), 37u) << "duplicate first names";
  EXPECT_EQ(surnames.size(), 32u) << "duplicate surnames";
  EXPECT_EQ(names.count(""), 0u);

  hv::Random::seed(3);
  std::set<std::string> drawnNames, drawnSurnames;
  // With 37 names, one draw misses a given entry 36 times in 37, so 3000 draws miss it with a
  // chance of about e^-82. A missing entry therefore points to the drawing range, not to bad luck.
  for (int i = 0; i < 3000; ++i) {
    std::string n = ManNames::TakeName();
    std::string s = ManNames::TakeSurname();
    ASSERT_TRUE(names.count(n)) << n;
    ASSERT_TRUE(surnames.count(s)) << s;
    drawnNames.insert(n);
    drawnSurnames.insert(s);
  }
  // Uniform over the whole table: the first and last entries come up too.
  EXPECT_EQ(drawnNames, names);
  EXPECT_EQ(drawnSurnames, surnames);
}

TEST(ManNamesTest, SameSeedSameNames) {
  // One lambda makes both runs, so names and surnames use up the random sequence in the same
  // pattern each time.
  auto draw = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 20; ++i) v.push_back(ManNames::TakeName() + " " + ManNames::TakeSurname());
    return v;
  };
  hv::Random::seed(11);
  auto a = draw();
  // Without this second seeding the next draws would carry on from where the first twenty pairs
  // stopped, and the lists would differ.
  hv::Random::seed(11);
  EXPECT_EQ(draw(), a);
}

TEST_F(IdentityTest, SwitcherPlaysOnOnceAndOffFifteenFramesAfterTheLastRequest) {
  hv::SceneObject* o = world.createObject("Switch");
  // Playing on awake is turned off so that the source itself adds no voice; the counts below then
  // come from the switch.
  o->addComponent<hv::AudioSource>()->playOnAwake = false;
  auto* sw = o->addComponent<AudioSwitcher>();
  sw->enableSound = longClip("on");
  sw->disableSound = longClip("off");
  step();
  ASSERT_EQ(plays(), 0u);

  // Held on for 10 frames: one on sound only.
  for (int i = 0; i < 10; ++i) {
    // The request is renewed before each frame, as a caller holding the switch on would do.
    // Repeated requests must extend the on time without starting the on sound again.
    sw->FixedPlay();
    EXPECT_TRUE(sw->isFixed);
    step();
  }
  EXPECT_EQ(plays(), 1u);
  // The last request was before frame 10's update; 15 updates after it, off.
  step(13);
  // Fourteen updates have now followed the last request: one in the loop's final pass and 13 here.
  // The next step is the fifteenth.
  EXPECT_TRUE(sw->isFixed);
  EXPECT_EQ(plays(), 1u);
  step();
  EXPECT_FALSE(sw->isFixed);
  // Here -1 marks the idle state, with no countdown running.
  EXPECT_EQ(sw->activeCharge, -1);
  EXPECT_EQ(plays(), 2u);
  step(30);
  EXPECT_EQ(plays(), 2u) << "an idle switch stays silent";

  // Without an off sound the switch still goes idle, quietly.
  sw->disableSound = {};
  sw->FixedPlay();
  step(20);
  EXPECT_FALSE(sw->isFixed);
  // Two plays came before, and this round adds its on sound alone: 2 + 1 = 3.
  EXPECT_EQ(plays(), 3u);
}

TEST_F(IdentityTest, BubbleShowsWhileTheDialogRunsWithItsSounds) {
  Dclass* man = person("Talker");
  hv::SceneObject* cloud = world.createObject("CommentCloud");
  // The bubble must be a child of the person, because the step counts below depend on the parent
  // being updated first. The dots go one level deeper to show that hiding reaches below the
  // bubble's own object.
  cloud->transform().setParent(&man->transform(), false);
  cloud->addComponent<hv::MeshFilter>()->mesh.path = "builtin:Quad";
  auto* quad = cloud->addComponent<hv::MeshRenderer>();
  hv::SceneObject* dots = world.createObject("Dots");
  dots->transform().setParent(&cloud->transform(), false);
  dots->addComponent<hv::MeshFilter>()->mesh.path = "builtin:Sphere";
  auto* dotsRenderer = dots->addComponent<hv::MeshRenderer>();
  cloud->addComponent<hv::AudioSource>()->playOnAwake = false;
  auto* sw = cloud->addComponent<AudioSwitcher>();
  sw->enableSound = longClip("talk_on");
  sw->disableSound = longClip("talk_off");
  auto* bubble = cloud->addComponent<CommentCloud>();

  step(3);
  EXPECT_FALSE(bubble->shown());
  EXPECT_FALSE(quad->enabled());
  EXPECT_FALSE(dotsRenderer->enabled()) << "everything under the bubble hides with it";
  // Later sounds are measured from this count, so the test does not depend on what the first three
  // frames played.
  const size_t before = plays();

  man->dialogTimer = 100;
  int shownSteps = 0, lastShown = 0, offAt = 0;
  // The talk and its off sound are over by step 113, so the remaining 87 steps would reveal a
  // second off sound or a bubble that comes back.
  for (int i = 1; i <= 200; ++i) {
    step();
    EXPECT_EQ(quad->enabled(), bubble->shown());
    EXPECT_EQ(dotsRenderer->enabled(), bubble->shown());
    if (bubble->shown()) {
      ++shownSteps;
      lastShown = i;
    }
    if (i == 50) {
      EXPECT_EQ(plays(), before + 1) << "the on sound plays once, at the start";
    }
    // Keeps the first step at which both sounds have played; the zero test stops later steps from
    // overwriting it. With the bubble last shown at step 99, this is 99 + 14 = 113.
    if (offAt == 0 && plays() == before + 2) offAt = i;
  }
  EXPECT_EQ(man->dialogTimer, 0);
  // The person (the parent, updated first) counts the timer down before the
  // bubble reads it, so a talk of 100 is up for the 99 steps the timer reads 99..1.
  EXPECT_EQ(shownSteps, 99);
  // The last step shown kept the sound on; the off sound comes on the 15th frame
  // counted from that one.
  EXPECT_EQ(offAt, lastShown + 14);
  EXPECT_EQ(plays(), before + 2) << "one off sound after the talk";
}

TEST_F(IdentityTest, EyesAreClosedExactlyWhileBlinkingTimerIsTwentyFiveOrLess) {
  Dclass* man = person("Blinker");
  // Eyes sit a few levels under the person, as in the templates.
  hv::Transform* parent = &man->transform();
  for (const char* n : {"Head", "Mesh", "Face"}) {
    hv::SceneObject* o = world.createObject(n);
    o->transform().setParent(parent, false);
    parent = &o->transform();
  }
  // Both eye states are put under this object before dclassEyes is added, so the children are
  // there when the component first runs.
  hv::SceneObject* eyesObj = world.createObject("Eyes");
  eyesObj->transform().setParent(parent, false);
  hv::SceneObject* open = world.createObject("Open");
  open->transform().setParent(&eyesObj->transform(), false);
  hv::SceneObject* lids = world.createObject("Closed");
  lids->transform().setParent(&eyesObj->transform(), false);
  auto* eyes = eyesObj->addComponent<Halvane::dclassEyes>();

  // Starting at 40 puts the timer above the threshold, so the run begins with open eyes and meets
  // the closing edge on its way down.
  man->DClassConfigs.blinkingTimer = 40;
  std::set<int> seen;
  for (int i = 0; i < 60; ++i) {
    step();
    // Read after the step, so the eyes must already match the value the person set in this same
    // frame; a lag of one frame would fail at 25 and again at the wrap.
    const int timer = man->DClassConfigs.blinkingTimer;
    seen.insert(timer);
    const bool expectOpen = timer > 25;
    ASSERT_EQ(eyes->eyesOpen(), expectOpen) << "blinkingTimer " << timer;
    ASSERT_EQ(man->DClassConfigs.eyesOpen(), expectOpen) << "blinkingTimer " << timer;
    ASSERT_EQ(open->activeSelf(), expectOpen) << "blinkingTimer " << timer;
    // The two objects are checked as opposites: exactly one of them is active at any timer value,
    // so the face never shows both or neither.
    ASSERT_EQ(lids->activeSelf(), !expectOpen) << "blinkingTimer " << timer;
  }
  // The run went through both edges of the blink and the wrap to 100.
  for (int t : {26, 25, 0, 100}) EXPECT_TRUE(seen.count(t)) << t;
}

TEST_F(IdentityTest, VoicesAreTriedEveryIntervalAndSometimesSpoken) {
  hv::SceneObject* o = world.createObject("Voice");
  o->addComponent<hv::AudioSource>()->playOnAwake = false;
  auto* v = o->addComponent<Halvane::VoicesOn>();
  v->Voices = {longClip("v1"), longClip("v2")};
  v->AttackClip = longClip("attack");
  v->voiceInterval = 2;  // a try every third frame

  size_t last = plays();
  int spoken = 0;
  const int tries = 700;
  for (int frame = 0; frame < tries * 3; ++frame) {
    step();
    size_t now = plays();
    if (now != last) {
      // The first frame is already a try, so tries fall on frames 0, 3, 6 and so on up to 2097,
      // which makes 700 in 2100 frames.
      ASSERT_EQ(frame % 3, 0) << "a voice between tries";
      ASSERT_EQ(now, last + 1);
      ++spoken;
    }
    last = now;
  }
  // 29 tries in 70 speak.
  EXPECT_GT(spoken, tries * 29 / 70 - 60);
  // The expected count is 700 * 29 / 70 = 290, and the bounds accept 231 to 349. The standard
  // deviation is about 13, so the margin of 60 is over four and a half times that.
  EXPECT_LT(spoken, tries * 29 / 70 + 60);

  v->AttackVoice();
  EXPECT_EQ(plays(), last + 1) << "the attack line plays at once";

  v->Voices.clear();  // nothing to say: tries stay silent
  // The count is taken again because the attack line has just added a voice. Sixty frames hold
  // twenty tries, and AttackClip is still set, so silence also shows that tries do not fall back
  // on it.
  last = plays();
  step(60);
  EXPECT_EQ(plays(), last);
}

TEST_F(IdentityTest, FootstepsOnlyWhileTheWalkingLayerIsWeightedIn) {
  hv::SceneObject* o = world.createObject("Walker");
  auto* anim = o->addComponent<hv::Animator>();
  anim->controller.path = "People/Person";
  o->addComponent<hv::AudioSource>()->playOnAwake = false;
  auto* steps = o->addComponent<Halvane::WalkSounds>();
  steps->SoundOnStep = {longClip("step1"), longClip("step2")};
  steps->layerID = 2;
  step();
  // Layers count from zero, so layer 2 exists only if the controller has at least three.
  ASSERT_GE(anim->layerCount(), 3);

  struct Case {
    float weight;
    bool plays;
  };
  // The limit is exclusive: a weight of exactly 0.5 is silent and 0.51 is heard.
  for (Case c : {Case{0, false}, Case{0.5f, false}, Case{0.51f, true}, Case{1, true}}) {
    SCOPED_TRACE(c.weight);
    anim->setLayerWeight(2, c.weight);
    size_t before = plays();
    // Called directly, with no frame in between, so neither animation events nor an animator
    // update can affect the count.
    steps->Step();
    EXPECT_EQ(plays(), before + (c.plays ? 1 : 0));
  }

  // The walk state's own events call Step: heard while walking, not while standing.
  anim->setLayerWeight(2, 0);
  size_t before = plays();
  step(150);
  EXPECT_EQ(plays(), before);
  anim->setLayerWeight(2, 1);
  step(150);
  EXPECT_GE(plays(), before + 4) << "footsteps over three seconds of walking";
}

// --- templates -------------------------------------------------------------

struct PersonKind {
  // Serves twice: as the last part of the template path and as the name the created object must
  // have.
  const char* name;
  Halvane::ManTypeEnum type;
};
const PersonKind kKinds[] = {
    {"D-class", Halvane::ManTypeEnum::Dclass},    {"Scientist", Halvane::ManTypeEnum::Scientist},
    {"Security", Halvane::ManTypeEnum::Security}, {"MTF", Halvane::ManTypeEnum::MTF},
    {"Chaos", Halvane::ManTypeEnum::Chaos},       {"Aggressive", Halvane::ManTypeEnum::AbsolutelyAgressive},
};

TEST_F(IdentityTest, PersonTemplatesLoadCleanWithTheirParts) {
  // Capturing starts before the first template is loaded, so errors from loading are caught as
  // well as those from running.
  hv::LogCapture log;
  hv::SceneObject* floor = world.createObject("Floor");
  floor->setLayer(hv::Layers::nameToLayer("Walls"));
  floor->transform().setPosition({0, -0.5f, 0});
  // A box one unit high centred at y = -0.5 has its top at y = 0, the height at which the people
  // are placed.
  floor->addComponent<hv::BoxCollider>()->size = {200, 1, 200};
  floor->addComponent<hv::NavMeshSurface>();
  float x = -30;
  for (const PersonKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    hv::SceneObject* tpl = world.templates().load("People/" + std::string(k.name));
    ASSERT_NE(tpl, nullptr);
    // x grows before it is used, so the six people stand at -20, -10, 0, 10, 20 and 30, apart from
    // each other and well within the floor's 100 units each way.
    hv::SceneObject* p = world.instantiate(*tpl, {x += 10, 0, 0}, {1, 0, 0, 0});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), k.name);
    auto* man = p->getComponent<Dclass>();
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->ManType, k.type);
    for (auto* slot : {&man->HatSlot, &man->HandPut, &man->HandWeaponSlot, &man->Spina}) {
      ASSERT_TRUE(*slot);
      // A slot must point into this copy. A reference still aimed at the template's own child
      // would be set, yet fail here.
      EXPECT_TRUE((*slot)->transform().isChildOf(p->transform()));
    }
    EXPECT_NE(p->getComponent<hv::CapsuleCollider>(), nullptr);
    EXPECT_NE(p->getComponent<hv::Rigidbody>(), nullptr);
    EXPECT_NE(p->getComponent<hv::NavAgent>(), nullptr);
    EXPECT_TRUE(p->hasComponent("NavAgentGroundCheck"));
    EXPECT_NE(p->getComponent<hv::Animator>(), nullptr);
    EXPECT_NE(p->getComponentInChildren<CommentCloud>(true), nullptr);
    EXPECT_NE(p->getComponentInChildren<Halvane::dclassEyes>(true), nullptr);
    EXPECT_NE(p->getComponentInChildren<Halvane::VoicesOn>(true), nullptr);
    EXPECT_NE(p->getComponent<Halvane::WalkSounds>(), nullptr);
    // The body left behind lies down and bleeds; the blood is what UntieChild names.
    hv::SceneObject* dead =
        hv::instantiate(man->DClassConfigs.IncludedObjects.DeadRagdoll, {x, 0, 20}, {1, 0, 0, 0});
    ASSERT_NE(dead, nullptr);
    EXPECT_NE(dead->getComponent<hv::Rigidbody>(), nullptr);
    auto* untie = dead->getComponent<Halvane::UntieChild>();
    ASSERT_NE(untie, nullptr);
    ASSERT_TRUE(untie->UntieChildObject);
    EXPECT_EQ(untie->UntieChildObject->name(), "Blood");
    EXPECT_TRUE(untie->UntieChildObject->transform().isChildOf(dead->transform()));
  }
  // A few frames let the people and the bodies run their updates together, so errors that appear
  // after creation also reach the log before it is read.
  step(5);
  for (const std::string& e : log.errors()) ADD_FAILURE() << e;
}

}  // namespace
