// Pose sets: the curves and coordinates a pose file gives, what a bad file
// reports, how a controller's states find their poses, and a figure posed by
// parts the set names.
#include "engine/anim/pose_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace {

using hv::FigurePoseSet;

// One part "P" whose Euler x follows `channel` over the curve "c".
std::string oneCurve(const std::string& curve, const std::string& channel) {
  // Both arguments are pasted in as raw JSON, so they must be valid values themselves: an object
  // for the curve, and a number or an object for the channel. Euler y and z are plain zeros, so a
  // change there means an offset landed on the wrong axis.
  return R"({"format": 1, "parts": ["P"], "poses": [{"name": "p", "curves": {"c": )" + curve +
         R"(}, "parts": {"P": {"euler": [)" + channel + R"(, 0, 0]}}}]})";
}

// Each case builds a set of one pose, evaluates it once and compares Euler x of part 0. The pose
// files are well formed, so an error line fails the case as surely as a wrong value does.
TEST(PoseCurves, CurvesAndCoordinatesGiveTheirValues) {
  struct Case {
    const char* what;
    const char* curve;
    const char* channel;
    // Counted in passes of the pose, not in seconds: 1 is one whole pass, so a sine of 1 peaks at
    // 0.25 and a sine of 2 at 0.125.
    float time;
    // When true, only the fraction of the time counts, so 1.25 reads the curve at 0.25 and gives
    // 2.5. When false, the time is held within 0 to 1, so 1.25 reads the last key and -0.5 the
    // first.
    bool loop;
    // A smooth key eases by 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, and from 8 down
    // to 0 it is 8 * (1 - 0.15625) = 6.75. With "from" [0, -10] a curve value of -5 becomes 0.5,
    // then scale 4 gives 2; 5 would map to -0.5 and is held at 0, -20 would map to 2 and is held
    // at 1. A shape acts before the scale: the sine is -1 at 0.75, so "abs" gives 3 and
    // "signedSquare" gives -4.
    float value;
  } cases[] = {
      {"between two keys", R"({"keys": [[0, 0], [0.5, 10]]})", R"({"curve": "c"})", 0.25f, true, 5},
      {"held before the first key", R"({"keys": [[0.2, 4], [1, 8]]})", R"({"curve": "c"})", 0.1f, true, 4},
      {"held after the last key", R"({"keys": [[0, 0], [0.5, 10]]})", R"({"curve": "c"})", 0.8f, true, 10},
      {"on in the next segment", R"({"keys": [[0, 0], [0.5, 10], [1, 30]]})", R"({"curve": "c"})", 0.75f,
       true, 20},
      {"smooth into a key", R"({"keys": [[0, 0], [1, 1, "smooth"]]})", R"({"curve": "c"})", 0.25f, true,
       0.15625f},
      {"smooth back to 0", R"({"keys": [[0, 8], [1, 0, "smooth"]]})", R"({"curve": "c"})", 0.25f, true,
       6.75f},
      {"one key is a constant", R"({"keys": [[0.3, 7]]})", R"({"curve": "c"})", 0.9f, true, 7},
      {"a sine", R"({"sine": 1})", R"({"curve": "c"})", 0.25f, true, 1},
      {"a sine twice a pass", R"({"sine": 2})", R"({"curve": "c"})", 0.125f, true, 1},
      {"a sine a quarter turn on", R"({"sine": 1, "phase": 1.5707964})", R"({"curve": "c"})", 0, true, 1},
      {"a looping state takes the fraction", R"({"keys": [[0, 0], [1, 10]]})", R"({"curve": "c"})", 1.25f,
       true, 2.5f},
      {"a state that does not loop holds its end", R"({"keys": [[0, 0], [1, 10]]})", R"({"curve": "c"})",
       1.25f, false, 10},
      {"and its start", R"({"keys": [[0, 3], [1, 10]]})", R"({"curve": "c"})", -0.5f, false, 3},
      {"scaled, then offset", R"({"keys": [[0, 0], [1, 10]]})", R"({"curve": "c", "scale": 2, "offset": 1})",
       0.5f, true, 11},
      {"mapped from a range", R"({"keys": [[0, 0], [1, -10]]})",
       R"({"curve": "c", "from": [0, -10], "scale": 4})", 0.5f, true, 2},
      {"below the range is 0", R"({"keys": [[0, 5]]})", R"({"curve": "c", "from": [0, -10], "scale": 4})",
       0.5f, true, 0},
      {"beyond it 1", R"({"keys": [[0, -20]]})", R"({"curve": "c", "from": [0, -10], "scale": 4})", 0.5f,
       true, 4},
      {"size", R"({"sine": 1})", R"({"curve": "c", "shape": "abs", "scale": 3})", 0.75f, true, 3},
      {"square keeping the sign", R"({"sine": 1})", R"({"curve": "c", "shape": "signedSquare", "scale": 4})",
       0.75f, true, -4},
      {"a number stays", R"({"sine": 1})", "12", 0.3f, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps one case's errors out of the next one's count.
    hv::LogCapture log;
    auto set = FigurePoseSet::parse(oneCurve(c.curve, c.channel), "Curves.poses.json", "Curves");
    // The streamed text is evaluated only when the check fails, so errors()[0] is not read from an
    // empty list.
    EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
    // Must be an ASSERT, because poses[0] is indexed just below.
    ASSERT_EQ(set->poses.size(), 1u);
    hv::PoseOffsets o;
    set->poses[0].evaluate(c.time, c.loop, o);
    // The tolerance covers float rounding, for instance in the phase 1.5707964, which only
    // approximates a quarter turn.
    EXPECT_NEAR(o.parts[0].euler.x, c.value, 1e-5f);
    EXPECT_EQ(o.parts[0].euler.y, 0);
  }
}

// A pose may leave out parts and coordinates. Offsets are indexed by the order of the set's
// "parts" list, so "B" is parts[1] although it is the first part the pose mentions, and "A", which
// the pose leaves out, gets zeros.
TEST(PoseCurves, EachCoordinateLandsWhereItIsNamed) {
  auto set = FigurePoseSet::parse(R"({"format": 1, "parts": ["A", "B"], "poses": [{"name": "p",
      "parts": {"B": {"move": [0, 0, 3]}}, "whole": {"euler": [0, 5, 0], "move": [1, 0, 0]}}]})",
                                  "Where.poses.json", "Where");
  hv::PoseOffsets o;
  o.parts[2].euler.x = 9;  // past the set's parts: left alone
  // The coordinates are all constants, so the time and the loop flag make no difference here.
  set->poses[0].evaluate(0.5f, true, o);
  EXPECT_EQ(o.parts[0].euler, hv::Vec3(0));
  EXPECT_EQ(o.parts[0].move, hv::Vec3(0));
  EXPECT_EQ(o.parts[1].euler, hv::Vec3(0));
  EXPECT_EQ(o.parts[1].move, hv::Vec3(0, 0, 3));
  EXPECT_EQ(o.whole.euler, hv::Vec3(0, 5, 0));
  EXPECT_EQ(o.whole.move, hv::Vec3(1, 0, 0));
  EXPECT_EQ(o.parts[2].euler.x, 9);
}

// Every pose of a set gives finite offsets at any time.
void expectFinite(const FigurePoseSet& set) {
  // The loop flag is false, so 3.7 checks the hold past the end, while 0 and 1 check the ends
  // themselves, where the segment search of a curve is most delicate.
  for (const hv::FigurePose& p : set.poses)
    for (float t : {0.f, 0.1f, 0.5f, 0.99f, 1.f, 3.7f}) {
      hv::PoseOffsets o;
      p.evaluate(t, false, o);
      // parts[1] is read even when the set has a single part, so this also relies on a new
      // PoseOffsets starting out finite. The pointers refer into o and are good for this round
      // only.
      for (const hv::PartOffset* part : {&o.parts[0], &o.parts[1], &o.whole})
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(std::isfinite(part->euler[i])) << p.name << " at " << t;
          EXPECT_TRUE(std::isfinite(part->move[i])) << p.name << " at " << t;
        }
    }
}

// Each case puts one mistake into a document that is otherwise good, then checks three things:
// there is exactly one error line, it names the path of the mistake, and the good pose "ok" still
// works.
TEST(PoseSetFile, BadValuesGiveOneErrorLineEachAndLeaveTheRest) {
  struct Case {
    // The first character decides the use: text starting with '[' replaces the parts list, other
    // text is appended as a further member, and an empty string adds nothing. The list of 13 parts
    // is reported at index 12, so 12 parts are accepted.
    const char* top;   // more members of the document, or the parts in place of ["P"]
    // Left empty when the mistake is in `top`. A pose name is refused when it is missing, when it
    // repeats "ok", and when it is "none", the word with which a controller state asks for no
    // pose.
    const char* pose;  // a second pose after the good one
    // Indices count from 0 and "ok" is pose 0, so the pose under test is always /poses/1. For keys
    // the path ends at the offending element: times must rise, so a second key at 0 is refused,
    // and they may not pass 1, so 1.5 is refused too, both at /keys/1/0.
    const char* path;
  } cases[] = {
      {R"("colour": 1)", "", "/colour"},
      {R"("note": 3)", "", "/note"},
      {R"(["P", 3])", "", "/parts/1"},
      {R"(["P", "P"])", "", "/parts/1"},
      {R"(["P", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"])", "", "/parts/12"},
      {R"("rest": "sleep")", "", "/rest"},
      {R"("guess": [{"words": ["walk"], "pose": "walk"}])", "", "/guess/0/pose"},
      {R"("guess": [{"words": [], "pose": "ok"}])", "", "/guess/0"},
      {"", R"({"name": "ok"})", "/poses/1/name"},
      {"", R"({"name": "none"})", "/poses/1/name"},
      {"", R"({"parts": {"P": {"euler": [1, 0, 0]}}})", "/poses/1/name"},
      {"", R"({"name": "b", "parts": {"Q": {"euler": [1, 0, 0]}}})", "/poses/1/parts/Q"},
      {"", R"({"name": "b", "parts": {"P": {"euler": [1, 0]}}})", "/poses/1/parts/P/euler"},
      {"", R"({"name": "b", "parts": {"P": {"euler": ["x", 0, 0]}}})", "/poses/1/parts/P/euler/0"},
      {"", R"({"name": "b", "parts": {"P": {"euler": [1e9, 0, 0]}}})", "/poses/1/parts/P/euler/0"},
      {"", R"({"name": "b", "parts": {"P": {"turn": [1, 0, 0]}}})", "/poses/1/parts/P/turn"},
      {"", R"({"name": "b", "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/parts/P/euler/0/curve"},
      {"",
       R"({"name": "b", "curves": {"c": {"sine": 1}}, "parts": {"P": {"euler": [{"curve": "c", "scale": 1e12}, 0, 0]}}})",
       "/poses/1/parts/P/euler/0/scale"},
      {"",
       R"({"name": "b", "curves": {"c": {"sine": 1}}, "parts": {"P": {"euler": [{"curve": "c", "shape": "cube"}, 0, 0]}}})",
       "/poses/1/parts/P/euler/0/shape"},
      {"",
       R"({"name": "b", "curves": {"c": {"sine": 1}}, "parts": {"P": {"euler": [{"curve": "c", "from": [2, 2]}, 0, 0]}}})",
       "/poses/1/parts/P/euler/0/from"},
      {"",
       R"({"name": "b", "curves": {"c": {"sine": 1, "keys": [[0, 1]]}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c"},
      {"",
       R"({"name": "b", "curves": {"c": {"sine": -2}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c/sine"},
      {"",
       R"({"name": "b", "curves": {"c": {"keys": [[0, 1], [0, 2]]}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c/keys/1/0"},
      {"",
       R"({"name": "b", "curves": {"c": {"keys": [[0, 1], [1.5, 2]]}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c/keys/1/0"},
      {"",
       R"({"name": "b", "curves": {"c": {"keys": [[0, 1], [1, 2, "bounce"]]}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c/keys/1/2"},
      {"",
       R"({"name": "b", "curves": {"c": {"keys": [0.5]}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c/keys/0"},
      {"",
       R"({"name": "b", "curves": {"c": {"keys": []}}, "parts": {"P": {"euler": [{"curve": "c"}, 0, 0]}}})",
       "/poses/1/curves/c/keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // For an empty string, top[0] is the terminating zero, so this is false and the default parts
    // list is used.
    const bool parts = c.top[0] == '[';
    // With an empty `top` and {"name": "none"} as the pose, the steps below give {"format": 1,
    // "parts": ["P"], "poses": [{"name": "ok", ...}, {"name": "none"}]}. The poses array is left
    // open here so that the second pose can follow.
    std::string doc = std::string(R"({"format": 1, "parts": )") + (parts ? c.top : R"(["P"])") +
                      R"(, "poses": [{"name": "ok", "parts": {"P": {"euler": [5, 0, 0]}}})";
    if (*c.pose) doc += std::string(", ") + c.pose;
    doc += "]";
    if (*c.top && !parts) doc += std::string(", ") + c.top;
    doc += "}";
    hv::LogCapture log;
    auto set = FigurePoseSet::parse(doc, "assets/resources/Bad.poses.json", "Bad");
    // The message picks the document when no error was logged, since errors()[0] exists only in
    // the case of too many.
    ASSERT_EQ(log.errors().size(), 1u) << (log.errors().empty() ? doc : log.errors()[0]);
    // The colon after the path makes the match exact: without it, an error at /parts/12 would also
    // satisfy a case that expects /parts/1.
    EXPECT_NE(log.errors()[0].find("assets/resources/Bad.poses.json: " + std::string(c.path) + ":"),
              std::string::npos)
        << log.errors()[0];
    // In the duplicate name case this also shows that the first "ok" stands: the second has no
    // offsets, so finding it would give 0 and not 5.
    const hv::FigurePose* ok = set->find("ok");
    ASSERT_TRUE(ok);
    hv::PoseOffsets o;
    ok->evaluate(0.5f, true, o);
    EXPECT_EQ(o.parts[0].euler.x, 5);
    // Whatever was kept of the bad pose must not yield infinities or NaN, which an empty "from"
    // range such as [2, 2] could cause by a division by zero.
    expectFinite(*set);
  }
}

TEST(PoseSetFile, MissingFilesAreOneErrorLineAndPoseNothing) {
  hv::World world;
  {
    // The inner scope ends this capture before the next one begins, so the two halves count their
    // errors separately.
    hv::LogCapture log;
    // A failed load still hands back a set, just an empty one, so callers can use the result
    // without a null check.
    auto set = FigurePoseSet::load("No/Such");
    EXPECT_TRUE(set->poses.empty());
    EXPECT_TRUE(set->parts.empty());
    EXPECT_EQ(log.errors().size(), 1u);
  }
  // A controller naming a set that is not there: one line, and a figure that stays at rest.
  hv::LogCapture log;
  // The set has another name than the one loaded above, so its error line does not depend on
  // whether an earlier miss is remembered.
  hv::AnimatorController::registerSource("Test/NoPoses", R"({"format": 1, "poses": "No/Other",
      "layers": [{"states": [{"name": "Idle", "pose": "idle"}]}]})");
  hv::SceneObject* root = world.createObject("Figure");
  // The object stays inactive until the controller path is set, so the components do not start
  // without it.
  root->setActive(false);
  hv::SceneObject* arm = world.createObject("ArmL");
  arm->transform().setParent(&root->transform(), false);
  root->addComponent<hv::Animator>()->controller.path = "Test/NoPoses";
  auto* poser = root->addComponent<hv::FigurePoser>();
  root->setActive(true);
  poser->poseNow();
  // Frame times are in nanoseconds, so this is one 20 ms frame. Posing a second time must not log
  // the missing set again.
  world.frame(20'000'000);
  EXPECT_EQ(arm->transform().localRotation(), hv::Quat(1, 0, 0, 0));
  ASSERT_EQ(log.errors().size(), 1u) << "the states' pose names cannot be checked, and say nothing";
  EXPECT_NE(log.errors()[0].find("Test/NoPoses.controller.json: /poses: unknown pose set \"No/Other\""),
            std::string::npos)
      << log.errors()[0];
  // The controller cache is static and outlives the world, so it is cleared by hand.
  hv::AnimatorController::clearCache();
}

struct ControllerPoses : ::testing::Test {
  void SetUp() override {
    // "run" stands in both guess entries on purpose: a state with both words fits both, and only
    // the order of the entries decides.
    FigurePoseSet::registerSource("Test/Moves", R"({"format": 1, "parts": ["P"], "rest": "still",
        "guess": [{"words": ["run"], "pose": "a"}, {"words": ["jump", "run"], "pose": "b"}],
        "poses": [{"name": "still"}, {"name": "a"}, {"name": "b"}]})");
  }
  void TearDown() override { FigurePoseSet::clearCache(); }
  std::shared_ptr<const hv::AnimatorController> parse(const std::string& states,
                                                      const char* poses = "Test/Moves") {
    // A null `poses` leaves the member out altogether, which is a different case from naming a set
    // that does not exist.
    std::string doc = std::string(R"({"format": 1, )") +
                      (poses ? R"("poses": ")" + std::string(poses) + "\", " : "") +
                      R"("layers": [{"states": [)" + states + "]}]}";
    return hv::AnimatorController::parse(doc, "Moves.controller.json", "Moves");
  }
  // The tests compare these pointers by address with those in the parsed states. That works only
  // as long as load gives the very set object the controller uses, so the cache must not be
  // cleared between the two.
  const hv::FigurePose* pose(const char* name) { return FigurePoseSet::load("Test/Moves")->find(name); }
};

TEST_F(ControllerPoses, StatesTakeTheirNamedPoseOrTheFirstGuessThatFits) {
  hv::LogCapture log;
  // "RunJump" fits both guess entries and takes "a" from the first. The tag "JUMP" fits only the
  // second, which gives "b". "Stand" fits neither. "Run" and "Jump" would be guessed as "a" and
  // "b", but their own "pose" members come first.
  auto ctl = parse(R"({"name": "RunJump"}, {"name": "Up", "tag": "JUMP"}, {"name": "Stand"},
                      {"name": "Run", "pose": "none"}, {"name": "Jump", "pose": "a"})");
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
  const auto& states = ctl->layers[0].states;
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(states[0].pose, pose("a")) << "the first entry that fits, in the set's order";
  EXPECT_EQ(states[1].pose, pose("b")) << "tags count, in any case";
  EXPECT_EQ(states[2].pose, nullptr) << "no word fits";
  EXPECT_EQ(states[3].pose, nullptr) << "\"none\" is not guessed";
  EXPECT_EQ(states[4].pose, pose("a")) << "a name beats the guess";
  EXPECT_EQ(ctl->poses->restPose(), pose("still"));
}

// The bad name sits on the second state, so the path in the message must carry the index 1. Its
// name, "Run", fits a guess entry, which shows what the state falls back to.
TEST_F(ControllerPoses, UnknownPosesAreOneErrorLineAndGuessed) {
  struct Case {
    const char* poses;
    const char* message;
  } cases[] = {
      {"Test/Moves", "unknown pose \"fly\" (one of: none, still, a, b)"},
      {nullptr, "pose \"fly\" without a pose set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    hv::LogCapture log;
    auto ctl = parse(R"({"name": "A"}, {"name": "Run", "pose": "fly"})", c.poses);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(
        log.errors()[0].find("Moves.controller.json: /layers/0/states/1/pose: " + std::string(c.message)),
        std::string::npos)
        << log.errors()[0];
    ASSERT_EQ(ctl->layers[0].states.size(), 2u);
    // With a set, "Run" is guessed as "a". Without one there is nothing to guess from, and the
    // pose stays null.
    EXPECT_EQ(ctl->layers[0].states[1].pose, c.poses ? pose("a") : nullptr);
  }
}

// The parts are whatever the set names; a controller that changes to another set
// finds the parts again, and a part found before keeps its first rest pose.
TEST(FigureParts, TheSetNamesThePartsAndRestPosesStay) {
  hv::World world;
  hv::LogCapture log;
  FigurePoseSet::registerSource("Test/Tail", R"({"format": 1, "parts": ["Tail"], "rest": "wag",
      "poses": [{"name": "wag", "parts": {"Tail": {"euler": [0, 30, 0]}}}, {"name": "low", "parts": {}}]})");
  // "Tail" is part 0 in the other set and part 1 here, so a poser that kept the old indices would
  // turn the wrong object. This set has no rest pose either.
  FigurePoseSet::registerSource("Test/Torso", R"({"format": 1, "parts": ["Torso", "Tail"],
      "poses": [{"name": "lean", "parts": {"Torso": {"euler": [10, 0, 0]}}}]})");
  hv::AnimatorController::registerSource("Test/Wag", R"({"format": 1, "poses": "Test/Tail",
      "layers": [{"states": [{"name": "A"}, {"name": "Low", "pose": "low"}]}]})");
  hv::AnimatorController::registerSource("Test/Lean", R"({"format": 1, "poses": "Test/Torso",
      "layers": [{"states": [{"name": "A", "pose": "lean"}]}]})");
  hv::SceneObject* root = world.createObject("Beast");
  root->setActive(false);
  auto child = [&](const char* name) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setParent(&root->transform(), false);
    // A position other than zero lets the check on the tail tell a kept rest position from one
    // that was reset.
    o->transform().setLocalPosition({0, 2, 0});
    return &o->transform();
  };
  hv::Transform& tail = *child("Tail");
  hv::Transform& torso = *child("Torso");
  hv::Transform& body = *child("Body");
  auto* anim = root->addComponent<hv::Animator>();
  anim->controller.path = "Test/Wag";
  auto* poser = root->addComponent<hv::FigurePoser>();
  root->setActive(true);

  poser->poseNow();  // "A" has no pose: layer 0 takes the rest pose
  // A turn of 30 degrees about y swings the z axis by 30 degrees. The y axis would not move at all
  // and would show nothing.
  EXPECT_NEAR(hv::math::angle(tail.localRotation() * hv::Vec3(0, 0, 1), {0, 0, 1}), 30, 1e-3f);
  EXPECT_EQ(torso.localRotation(), hv::Quat(1, 0, 0, 0)) << "not a part of this set";
  EXPECT_EQ(body.localRotation(), hv::Quat(1, 0, 0, 0)) << "no name is a part by itself";

  // Changing the path is enough: the next poseNow picks up the other controller and its set.
  anim->controller.path = "Test/Lean";
  poser->poseNow();
  EXPECT_EQ(poser->poseSet()->parts.size(), 2u);
  // The pose turns the torso about x, so the y axis is the one that tilts, by 10 degrees.
  EXPECT_NEAR(hv::math::angle(torso.localRotation() * hv::Vec3(0, 1, 0), {0, 1, 0}), 10, 1e-3f);
  EXPECT_EQ(tail.localRotation(), hv::Quat(1, 0, 0, 0)) << "back at the rest pose found first, not the wag";
  EXPECT_EQ(tail.localPosition(), hv::Vec3(0, 2, 0));

  anim->controller.path = "Test/Wag";
  // The path has to change before this call, because "Low" is a state of Test/Wag and Test/Lean
  // has none of that name.
  anim->play("Low");
  poser->poseNow();
  // "low" moves no parts, so the tail stands at its own rest. The set's rest pose "wag", with its
  // 30 degrees, is only for states without a pose and is not added underneath.
  EXPECT_EQ(tail.localRotation(), hv::Quat(1, 0, 0, 0));
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
  hv::AnimatorController::clearCache();
  FigurePoseSet::clearCache();
}

}  // namespace
