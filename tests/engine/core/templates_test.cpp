// Template loading: every field kind, object references, copying with the
// references remapped, bases, and what bad content does.
#include "engine/core/templates.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/reflect.h"
#include "engine/core/report.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/platform/resources.h"
#include "support/temp_dir.h"

namespace {

// The jump to 7 leaves 2 to 6 unused, so the case that writes the number 7 can tell an enum value
// from a position in the name list: Scared is third in the list but has the value 7.
enum class TplMood : uint8_t { Calm, Agressive, Scared = 7 };

}  // namespace

// These strings are what a template file writes for the enum. "agressive" starts with a small
// letter here while its enumerator does not, so a passing read shows that the text comes from this
// table and not from the C++ spelling.
HV_ENUM_NAMES(TplMood, {"Calm", TplMood::Calm}, {"agressive", TplMood::Agressive},
              {"Scared", TplMood::Scared})

namespace {

using hv::Color;
using hv::Quat;
using hv::Ref;
using hv::SceneObject;
using hv::Vec2;
using hv::Vec3;

// A record with a reference inside, used alone, in a vector, in a fixed array and inside another
// record. Both plain members have defaults that stand out, so an element whose file leaves out
// "label" shows up as "empty" and one without "amount" as -1.
struct TplSlot {
  std::string label = "empty";
  int32_t amount = -1;
  Ref<SceneObject> holder;
  static void reflect(hv::RecordBuilder<TplSlot>& r) {
    r.field("label", &TplSlot::label).field("amount", &TplSlot::amount).field("holder", &TplSlot::holder);
  }
};

// Puts a record inside a record, once directly and once through a vector. References and error
// paths then have to go several levels deep, as in pack/extra/0/holder.
struct TplPack {
  TplSlot inner;
  std::vector<TplSlot> extra;
  static void reflect(hv::RecordBuilder<TplPack>& r) {
    r.field("inner", &TplPack::inner).field("extra", &TplPack::extra);
  }
};

// A value with a mark of where it came from: set once its file gives it.
struct TplTrait {
  // One test writes exactly this 7 in its file. The number then looks the same whether it was read
  // or left alone, and fromFile is what separates the two.
  int16_t value = 7;
  // Left out of reflect on purpose of the test: no JSON key sets it, so it can turn true only
  // through the read function below.
  bool fromFile = false;
  static void reflect(hv::RecordBuilder<TplTrait>& r) {
    // The read function belongs to the "value" field that was just added, and gets the whole
    // record, so reading one member can change another.
    r.field("value", &TplTrait::value).whenRead([](TplTrait& t) { t.fromFile = true; });
  }
};

// The target type for component references. A Ref<TplOther> is written as the path of an object,
// and loading has to find this component on that object.
class TplOther : public hv::Component {
  HV_CLASS(TplOther, hv::Component)
 public:
  int32_t power = 3;
  static void reflect(hv::ClassBuilder<TplOther>& c) { c.field("power", &TplOther::power); }
};

// A component with a single text field. The base tests put two of them on one object, to see how
// several components of one type are paired between a base and its variant.
class TplMarker : public hv::Component {
  HV_CLASS(TplMarker, hv::Component)
 public:
  std::string note = "none";
  static void reflect(hv::ClassBuilder<TplMarker>& c) { c.field("note", &TplMarker::note); }
};

// One field of every kind, each with a default no test writes, so a value
// that was not read is told apart from one that was.
class TplProbe : public hv::Component {
  HV_CLASS(TplProbe, hv::Component)
 public:
  int8_t i8 = 11;
  uint8_t u8 = 12;
  int16_t i16 = 13;
  uint16_t u16 = 14;
  int32_t i32 = 42;
  uint32_t u32 = 16;
  bool flag = false;
  // Keeps its false default unless a file sets it, so finding true after a bad field proves that
  // reading went on past the error.
  bool seen = false;  // a good field written next to a bad one
  float speed = 1.5f;
  std::string title = "untitled";
  Vec2 v2{9, 9};
  Vec3 v3{9, 9, 9};
  Quat turn{1, 0, 0, 0};
  Color tint{0.1f, 0.2f, 0.3f, 0.4f};
  TplMood mood = TplMood::Calm;
  // Starts with one element so that reading an empty JSON array is visible: the result must be
  // empty, not {99}, and a list of three must have three elements and not four.
  std::vector<int32_t> counts{99};
  std::array<float, 3> weights{9, 9, 9};
  std::vector<TplSlot> slots;
  std::array<TplSlot, 2> pair;
  TplSlot main;
  TplPack pack;
  TplTrait trait;
  Ref<SceneObject> target;
  Ref<TplOther> other;
  std::vector<Ref<SceneObject>> targets;
  hv::TemplateRef prefab;
  hv::TextureRef texture;

  // The strings are the JSON keys the tests write and also the last part of the error paths they
  // expect. A member dropped from this list would turn its key into an unknown field, and the
  // cases that write it would fail.
  static void reflect(hv::ClassBuilder<TplProbe>& c) {
    c.field("i8", &TplProbe::i8)
        .field("u8", &TplProbe::u8)
        .field("i16", &TplProbe::i16)
        .field("u16", &TplProbe::u16)
        .field("i32", &TplProbe::i32)
        .field("u32", &TplProbe::u32)
        .field("flag", &TplProbe::flag)
        .field("seen", &TplProbe::seen)
        .field("speed", &TplProbe::speed)
        .field("title", &TplProbe::title)
        .field("v2", &TplProbe::v2)
        .field("v3", &TplProbe::v3)
        .field("turn", &TplProbe::turn)
        .field("tint", &TplProbe::tint)
        .field("mood", &TplProbe::mood)
        .field("counts", &TplProbe::counts)
        .field("weights", &TplProbe::weights)
        .field("slots", &TplProbe::slots)
        .field("pair", &TplProbe::pair)
        .field("main", &TplProbe::main)
        .field("pack", &TplProbe::pack)
        .field("trait", &TplProbe::trait)
        .field("target", &TplProbe::target)
        .field("other", &TplProbe::other)
        .field("targets", &TplProbe::targets)
        .field("prefab", &TplProbe::prefab)
        .field("texture", &TplProbe::texture);
  }
};

// Files name components by these type strings, so a component has to be registered before a
// template that uses it is loaded.
HV_REGISTER_COMPONENT(TplOther);
HV_REGISTER_COMPONENT(TplMarker);
HV_REGISTER_COMPONENT(TplProbe);

// Puts each message on an indented line of its own, for the text of a failed assertion. No lines
// give an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += "\n  " + l;
  return out;
}

// Wraps the JSON text of one object in a format 1 document. It has no room for a "base" key, so
// templates with a base write out the whole document. Error paths start with /object because of
// this wrapper.
std::string templateJson(const std::string& object) { return R"({"format": 1, "object": )" + object + "}"; }

// Goes from an object to a descendant by a path such as "Body/Head". A null start or a path that
// leads nowhere gives null, so tests can assert on the result and need not check each step.
SceneObject* child(SceneObject* o, std::string_view path) {
  hv::Transform* t = o ? o->transform().find(path) : nullptr;
  return t ? &t->sceneObject() : nullptr;
}

class TemplateTest : public ::testing::Test {
 protected:
  // A template holding one TplProbe with these fields, loaded under a fresh path.
  TplProbe* probeWith(const std::string& fields) {
    // A loaded path keeps its result, so loading under a used name would give back the earlier
    // probe. The counter makes the names Test/Probe0, Test/Probe1 and so on within one test.
    path_ = "Test/Probe" + std::to_string(next_++);
    // The fields are spliced in after the type as raw JSON. The comma is added just when there is
    // something to follow it: "\"i8\": 5" gives {"type": "TplProbe", "i8": 5}, and an empty string
    // gives {"type": "TplProbe"}.
    world.templates().registerSource(path_,
                                     templateJson(R"({"name": "Probe", "components": [{"type": "TplProbe")" +
                                                  (fields.empty() ? "" : ", " + fields) + "}]}"));
    // The template itself is returned, not a spawned copy, so the tests see the values as the
    // loader left them. A template that fails to load gives null, and callers assert on that
    // first.
    SceneObject* root = world.templates().load(path_);
    return root ? root->getComponent<TplProbe>() : nullptr;
  }
  // Uses the path of the latest probeWith call, so it has to be called after it. The probe is
  // component 0 of the root. The closing colon ends the path: an error at weights/1 does not match
  // the prefix for weights.
  std::string errorPrefix(const std::string& field) const {
    return path_ + ".template.json: /object/components/0/" + field + ":";
  }

  hv::World world;
  // Declared after the world, so it is built after it and destroyed before it. Tests that load
  // several templates clear it in between, to count the errors of one load at a time.
  hv::LogCapture log;
  std::string path_;
  int next_ = 0;
};

// --- field kinds -----------------------------------------------------------------

TEST_F(TemplateTest, EveryFieldKindReadsItsValues) {
  // The "prefab" case names this template, and a path that leads to no template is an error, so it
  // has to be registered before the cases run.
  world.templates().registerSource("Test/Spawnable", templateJson(R"({"name": "Spawnable"})"));
  hvtest::TempDir dir;
  // The texture cases need a file that exists, since a missing one is an error. The text written
  // to it is not an image, so these cases would fail if reading the field decoded the file. The
  // inner block closes the stream, and so writes the file out, before anything looks for it.
  std::filesystem::create_directories(dir / "Textures");
  { std::ofstream(dir / "Textures/Wall.png") << "not decoded here"; }
  // Puts the resource root back in its destructor, so an assertion that leaves the test early does
  // not carry this directory over into later tests. It is declared after the temporary directory
  // and therefore lets go of it before that is destroyed.
  struct RootGuard {
    explicit RootGuard(const std::filesystem::path& p) { hv::Resources::setRootForTests(p); }
    ~RootGuard() { hv::Resources::setRootForTests({}); }
  } root(dir.path());

  struct Case {
    const char* fields;
    std::function<void(const TplProbe&)> check;
  };
  // The integer cases sit on both ends of each type's range. In the colour cases two hex digits
  // make one channel: "#FF8000" has 80 hex, which is 128, so green is 128/255, and alpha is 1 as
  // no fourth pair is given.
  const Case cases[] = {
      {R"("i8": -128, "u8": 255)",
       [](auto& p) {
         EXPECT_EQ(p.i8, -128);
         EXPECT_EQ(p.u8, 255);
       }},
      {R"("i8": 127, "u8": 0)",
       [](auto& p) {
         EXPECT_EQ(p.i8, 127);
         EXPECT_EQ(p.u8, 0);
       }},
      {R"("i16": -32768, "u16": 65535)",
       [](auto& p) {
         EXPECT_EQ(p.i16, -32768);
         EXPECT_EQ(p.u16, 65535);
       }},
      {R"("i16": 32767, "u16": 0)",
       [](auto& p) {
         EXPECT_EQ(p.i16, 32767);
         EXPECT_EQ(p.u16, 0);
       }},
      {R"("i32": -2147483648, "u32": 4294967295)",
       [](auto& p) {
         // 4294967295 does not fit a signed 32-bit integer and -2147483648 does not fit an
         // unsigned one, so a reader that sent both fields through one 32-bit type would fail
         // here.
         EXPECT_EQ(p.i32, INT32_MIN);
         EXPECT_EQ(p.u32, UINT32_MAX);
       }},
      {R"("i32": 2147483647, "u32": 0)",
       [](auto& p) {
         EXPECT_EQ(p.i32, INT32_MAX);
         EXPECT_EQ(p.u32, 0u);
       }},
      {R"("flag": true)", [](auto& p) { EXPECT_TRUE(p.flag); }},
      {R"("speed": 2.25)", [](auto& p) { EXPECT_FLOAT_EQ(p.speed, 2.25f); }},
      {R"("speed": -3)", [](auto& p) { EXPECT_FLOAT_EQ(p.speed, -3.f); }},
      {R"("title": "Объект №5 — ☢ \"ок\"")", [](auto& p) { EXPECT_EQ(p.title, "Объект №5 — ☢ \"ок\""); }},
      {R"("v2": [1.5, -2])", [](auto& p) { EXPECT_EQ(p.v2, Vec2(1.5f, -2)); }},
      {R"("v3": [1, 2.5, -3])", [](auto& p) { EXPECT_EQ(p.v3, Vec3(1, 2.5f, -3)); }},
      // Euler degrees: z, then x, then y.
      {R"("turn": [90, 90, 0])",
       [](auto& p) {
         // The right factor acts first, so the turn about x comes before the turn about y. Up (0,
         // 1, 0) goes to (0, 0, 1) and then to (1, 0, 0); in the other order it would end at (0,
         // 0, 1).
         EXPECT_TRUE(hv::math::approx(
             p.turn, hv::math::angleAxis(90, {0, 1, 0}) * hv::math::angleAxis(90, {1, 0, 0})));
       }},
      {R"("turn": [0, 0, 30])",
       [](auto& p) {
         EXPECT_TRUE(hv::math::approx(p.turn, hv::math::angleAxis(30, {0, 0, 1})));
       }},
      // {"quat": [x, y, z, w]}, normalised.
      {R"("turn": {"quat": [0, 2, 0, 2]})",
       [](auto& p) {
         // The length of [0, 2, 0, 2] is the root of 8, about 2.83, so y and w both become 0.7071.
         // That is a half angle of 45 degrees, a turn of 90 about y.
         EXPECT_TRUE(hv::math::approx(p.turn, hv::math::angleAxis(90, {0, 1, 0})));
         EXPECT_NEAR(glm::length(p.turn), 1.f, 1e-5f);
       }},
      {R"("tint": [0.5, 0.25, 1])", [](auto& p) { EXPECT_EQ(p.tint, Color(0.5f, 0.25f, 1, 1)); }},
      {R"("tint": [0, 1, 0, 0.5])", [](auto& p) { EXPECT_EQ(p.tint, Color(0, 1, 0, 0.5f)); }},
      {R"("tint": "#FF8000")", [](auto& p) { EXPECT_EQ(p.tint, Color(1, 128 / 255.f, 0, 1)); }},
      {R"("tint": "#00ff0080")", [](auto& p) { EXPECT_EQ(p.tint, Color(0, 1, 0, 128 / 255.f)); }},
      {R"("mood": "agressive")", [](auto& p) { EXPECT_EQ(p.mood, TplMood::Agressive); }},
      {R"("mood": "Scared")", [](auto& p) { EXPECT_EQ(p.mood, TplMood::Scared); }},
      {R"("mood": 7)", [](auto& p) { EXPECT_EQ(p.mood, TplMood::Scared); }},
      {R"("counts": [3, 1, 2])",
       [](auto& p) {
         EXPECT_EQ(p.counts, (std::vector<int32_t>{3, 1, 2}));
       }},
      {R"("counts": [])", [](auto& p) { EXPECT_TRUE(p.counts.empty()); }},
      {R"("weights": [0.5, 1, 2])",
       [](auto& p) {
         EXPECT_EQ(p.weights, (std::array<float, 3>{0.5f, 1, 2}));
       }},
      {R"("slots": [{"label": "a", "amount": 1}, {"amount": 2}])",
       [](auto& p) {
         // The size is asserted before any element is used, since a short vector would be indexed
         // past its end. The second element has no "label" and shows that a new element starts
         // from the record's defaults.
         ASSERT_EQ(p.slots.size(), 2u);
         EXPECT_EQ(p.slots[0].label, "a");
         EXPECT_EQ(p.slots[0].amount, 1);
         EXPECT_EQ(p.slots[1].label, "empty");
         EXPECT_EQ(p.slots[1].amount, 2);
       }},
      {R"("pair": [{"label": "left"}, {"label": "right", "amount": 5}])",
       [](auto& p) {
         EXPECT_EQ(p.pair[0].label, "left");
         EXPECT_EQ(p.pair[1].label, "right");
         EXPECT_EQ(p.pair[1].amount, 5);
       }},
      {R"("main": {"label": "Главный", "amount": 7})",
       [](auto& p) {
         EXPECT_EQ(p.main.label, "Главный");
         EXPECT_EQ(p.main.amount, 7);
       }},
      {R"("pack": {"inner": {"amount": 4}, "extra": [{"label": "x"}]})",
       [](auto& p) {
         EXPECT_EQ(p.pack.inner.amount, 4);
         ASSERT_EQ(p.pack.extra.size(), 1u);
         EXPECT_EQ(p.pack.extra[0].label, "x");
       }},
      {R"("prefab": "Test/Spawnable")",
       [](auto& p) {
         // The field keeps the path as written, and get() leads to the root of the loaded
         // template, not to a spawned copy.
         EXPECT_EQ(p.prefab.path(), "Test/Spawnable");
         SceneObject* t = p.prefab.get();
         ASSERT_NE(t, nullptr);
         EXPECT_EQ(t->name(), "Spawnable");
         EXPECT_TRUE(t->isTemplate());
       }},
      {R"("texture": "builtin:white")", [](auto& p) { EXPECT_EQ(p.texture.path, "builtin:white"); }},
      {R"("texture": "Textures/Wall")", [](auto& p) { EXPECT_EQ(p.texture.path, "Textures/Wall"); }},
      {R"("texture": "Textures/Wall.png")", [](auto& p) { EXPECT_EQ(p.texture.path, "Textures/Wall.png"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Without this the errors of one case would be counted again in the next.
    log.clear();
    TplProbe* p = probeWith(c.fields);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
    c.check(*p);
  }
}

// A bad value is one error line at its JSON path; the field keeps its default
// and the rest of the component is still read.
TEST_F(TemplateTest, BadFieldValuesReportTheirPathAndKeepTheDefault) {
  struct Case {
    const char* fields;
    // Where the path goes below the field, the error is inside it: slots/1/amount is the "amount"
    // of the second element.
    const char* errorAt;  // JSON path below the component
    std::function<void(const TplProbe&)> unchanged;
  };
  // A probe outside any world, used just for its member defaults. The lambdas below hold it by
  // reference, so it has to outlive the table.
  const TplProbe d;
  // Integers go one past each limit, where a plain cast would wrap: 256 would become 0 in a
  // uint8_t. 18446744073709551615 is the largest 64-bit value, and its low 32 bits would pass as
  // 4294967295. 1e39 is above a float's maximum of about 3.4e38. A fixed array given four values
  // for three places is one error, and its third element is still read.
  const Case cases[] = {
      {R"("i8": 128)", "i8", [&](auto& p) { EXPECT_EQ(p.i8, d.i8); }},
      {R"("i8": -129)", "i8", [&](auto& p) { EXPECT_EQ(p.i8, d.i8); }},
      {R"("u8": 256)", "u8", [&](auto& p) { EXPECT_EQ(p.u8, d.u8); }},
      {R"("u8": -1)", "u8", [&](auto& p) { EXPECT_EQ(p.u8, d.u8); }},
      {R"("i16": 32768)", "i16", [&](auto& p) { EXPECT_EQ(p.i16, d.i16); }},
      {R"("i16": -32769)", "i16", [&](auto& p) { EXPECT_EQ(p.i16, d.i16); }},
      {R"("u16": 65536)", "u16", [&](auto& p) { EXPECT_EQ(p.u16, d.u16); }},
      {R"("i32": 2147483648)", "i32", [&](auto& p) { EXPECT_EQ(p.i32, d.i32); }},
      {R"("i32": -2147483649)", "i32", [&](auto& p) { EXPECT_EQ(p.i32, d.i32); }},
      {R"("u32": 4294967296)", "u32", [&](auto& p) { EXPECT_EQ(p.u32, d.u32); }},
      {R"("u32": -1)", "u32", [&](auto& p) { EXPECT_EQ(p.u32, d.u32); }},
      {R"("u32": 18446744073709551615)", "u32", [&](auto& p) { EXPECT_EQ(p.u32, d.u32); }},
      {R"("i32": 2.5)", "i32", [&](auto& p) { EXPECT_EQ(p.i32, d.i32); }},
      {R"("i32": "42")", "i32", [&](auto& p) { EXPECT_EQ(p.i32, d.i32); }},
      {R"("flag": 1)", "flag", [&](auto& p) { EXPECT_EQ(p.flag, d.flag); }},
      {R"("speed": "fast")", "speed", [&](auto& p) { EXPECT_EQ(p.speed, d.speed); }},
      {R"("title": 5)", "title", [&](auto& p) { EXPECT_EQ(p.title, d.title); }},
      {R"("v3": [1, 2])", "v3", [&](auto& p) { EXPECT_EQ(p.v3, d.v3); }},
      {R"("v3": [1, "2", 3])", "v3", [&](auto& p) { EXPECT_EQ(p.v3, d.v3); }},
      {R"("v2": {"x": 1, "y": 2})", "v2", [&](auto& p) { EXPECT_EQ(p.v2, d.v2); }},
      // Beyond a float's range a number would become infinity.
      {R"("speed": 1e39)", "speed", [&](auto& p) { EXPECT_EQ(p.speed, d.speed); }},
      {R"("speed": -1e39)", "speed", [&](auto& p) { EXPECT_EQ(p.speed, d.speed); }},
      {R"("v3": [1, 1e39, 3])", "v3", [&](auto& p) { EXPECT_EQ(p.v3, d.v3); }},
      {R"("turn": [0, 1e39, 0])", "turn", [&](auto& p) { EXPECT_EQ(p.turn, d.turn); }},
      {R"("turn": {"quat": [0, 0, 1e39, 1]})", "turn/quat", [&](auto& p) { EXPECT_EQ(p.turn, d.turn); }},
      {R"("weights": [1, 1e39, 3])", "weights/1",
       [&](auto& p) {
         // Arrays are read element by element, so the bad middle one keeps its 9 and the result is
         // {1, 9, 3}. A Vec3 with one bad number is different: it keeps all three of its defaults.
         EXPECT_EQ(p.weights, (std::array<float, 3>{1, d.weights[1], 3}));
       }},
      {R"("turn": {"quat": [0, 0, 0, 0]})", "turn/quat", [&](auto& p) { EXPECT_EQ(p.turn, d.turn); }},
      {R"("turn": {"quat": [0, 1, 0]})", "turn/quat", [&](auto& p) { EXPECT_EQ(p.turn, d.turn); }},
      {R"("tint": "#12345G")", "tint", [&](auto& p) { EXPECT_EQ(p.tint, d.tint); }},
      {R"("tint": "red")", "tint", [&](auto& p) { EXPECT_EQ(p.tint, d.tint); }},
      {R"("tint": [1, 0])", "tint", [&](auto& p) { EXPECT_EQ(p.tint, d.tint); }},
      {R"("mood": "angry")", "mood", [&](auto& p) { EXPECT_EQ(p.mood, d.mood); }},
      {R"("mood": true)", "mood", [&](auto& p) { EXPECT_EQ(p.mood, d.mood); }},
      {R"("counts": 3)", "counts", [&](auto& p) { EXPECT_EQ(p.counts, d.counts); }},
      {R"("counts": [1, "two", 3])", "counts/1", [&](auto& p) { EXPECT_EQ(p.counts[2], 3); }},
      {R"("weights": [1, 2, 3, 4])", "weights", [&](auto& p) { EXPECT_EQ(p.weights[2], 3.f); }},
      {R"("slots": [{"amount": 1}, {"amount": "x"}])", "slots/1/amount",
       [&](auto& p) {
         // The element with the bad "amount" still counts, so the vector has two elements and the
         // good one before it keeps its 1.
         ASSERT_EQ(p.slots.size(), 2u);
         EXPECT_EQ(p.slots[0].amount, 1);
       }},
      {R"("main": {"label": "m", "colour": 1})", "main/colour",
       [&](auto& p) { EXPECT_EQ(p.main.label, "m"); }},
      {R"("main": [1])", "main", [&](auto& p) { EXPECT_EQ(p.main.label, d.main.label); }},
      {R"("pack": {"extra": [{"holder": 3}]})", "pack/extra/0/holder",
       [&](auto& p) { ASSERT_EQ(p.pack.extra.size(), 1u); }},
      {R"("target": 5)", "target", [&](auto& p) { EXPECT_TRUE(p.target.empty()); }},
      {R"("prefab": "Test/NoSuchTemplate")", "prefab", [&](auto& p) { EXPECT_FALSE(p.prefab.isSet()); }},
      {R"("texture": "Textures/NoSuchTexture")", "texture",
       [&](auto& p) { EXPECT_FALSE(p.texture.isSet()); }},
      {R"("texture": "../outside")", "texture", [&](auto& p) { EXPECT_FALSE(p.texture.isSet()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    log.clear();
    // The good field is written after the bad one, so it is reached only if the reader carries on.
    TplProbe* p = probeWith(std::string(c.fields) + R"(, "seen": true)");
    ASSERT_NE(p, nullptr);
    auto errors = log.errors();
    // Exactly one line: a bad value may neither pass in silence nor be reported again by an outer
    // record or list.
    ASSERT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_NE(errors[0].find(errorPrefix(c.errorAt)), std::string::npos) << errors[0];
    EXPECT_TRUE(p->seen);
    c.unchanged(*p);
  }
}

// A field's read function runs only when its file gives it a good value.
TEST_F(TemplateTest, AFieldKnowsWhenItsFileGaveItAValue) {
  // The table separates three things that look alike: the key is absent, the record is there but
  // empty, and the value is there but bad. All three leave 7 and no mark. 40000 is a valid number
  // but above the int16_t maximum of 32767, so the range check has to come before the read
  // function runs.
  struct Case {
    const char* fields;
    int16_t value;
    bool fromFile;
    size_t errors;
  } cases[] = {
      {"", 7, false, 0},
      {R"("trait": {})", 7, false, 0},
      {R"("trait": {"value": 9})", 9, true, 0},
      {R"("trait": {"value": 7})", 7, true, 0},
      {R"("trait": {"value": "nine"})", 7, false, 1},
      {R"("trait": {"value": 40000})", 7, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    log.clear();
    TplProbe* p = probeWith(c.fields);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(log.errors().size(), c.errors) << joined(log.errors());
    // For the file value 7 this check passes with or without reading; the mark on the next line is
    // what decides that case.
    EXPECT_EQ(p->trait.value, c.value);
    EXPECT_EQ(p->trait.fromFile, c.fromFile);
  }
}

TEST_F(TemplateTest, ALayerNumberOutsideZeroToThirtyOneIsOneLineAndTheDefault) {
  struct Case {
    const char* layer;
    int expect;
    size_t errors;
  };
  // The large numbers would become valid layers if they were cut to 32 bits: 4294967304 is 2^32 +
  // 8 and 9223372036854775816 is 2^63 + 8, and both would give 8. 8.5 would also give 8 if its
  // fraction were dropped. A layer may be given by name too, and "UI" is number 5.
  const Case cases[] = {
      {"31", 31, 0},
      {"\"UI\"", 5, 0},
      {"32", 0, 1},
      {"-1", 0, 1},
      {"4294967304", 0, 1},
      {"4294967295", 0, 1},
      {"9223372036854775816", 0, 1},
      {"18446744073709551615", 0, 1},
      {"8.5", 0, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const std::string name = "Test/Layer" + std::to_string(n++);
    world.templates().registerSource(name,
                                     templateJson(std::string(R"({"name": "L", "layer": )") + c.layer + "}"));
    // Cleared between registering and loading, so just the messages of the load are counted.
    log.clear();
    SceneObject* o = world.templates().load(name);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->layer(), c.expect);
    ASSERT_EQ(log.errors().size(), c.errors) << joined(log.errors());
    // The first error is looked at only in cases that expect one; the assertion above has made
    // sure that it exists.
    if (c.errors) {
      EXPECT_NE(log.errors()[0].find("layer"), std::string::npos) << log.errors()[0];
    }
  }
}

TEST_F(TemplateTest, ObjectKeysSetNameTagActiveAndLocalPose) {
  // Both ways of writing a rotation are used for the same turn: y and w of 0.7071068 on the root,
  // and 90 degrees about y on the child. "enabled" is accepted on TplMarker although its reflect
  // does not list it, so it is a key of components in general.
  world.templates().registerSource("Test/Posed", templateJson(R"({
    "name": "Posed", "tag": "Interactable", "layer": 5, "active": false,
    "position": [1, 2, 3], "scale": [2, 2, 2], "rotation": {"quat": [0, 0.7071068, 0, 0.7071068]},
    "children": [{"name": "Leg", "position": [0, -1, 0], "rotation": [0, 90, 0]}],
    "components": [{"type": "TplMarker", "enabled": false}]})"));
  SceneObject* t = world.templates().load("Test/Posed");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
  EXPECT_EQ(t->name(), "Posed");
  EXPECT_EQ(t->tag(), "Interactable");
  EXPECT_EQ(t->layer(), 5);
  EXPECT_FALSE(t->activeSelf());
  EXPECT_EQ(t->transform().localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(t->transform().localScale(), Vec3(2, 2, 2));
  // Compared with a tolerance because 0.7071068 is a rounded decimal and need not match the
  // computed value bit for bit.
  EXPECT_TRUE(hv::math::approx(t->transform().localRotation(), hv::math::angleAxis(90, {0, 1, 0})));
  SceneObject* leg = child(t, "Leg");
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(leg->transform().localPosition(), Vec3(0, -1, 0));
  EXPECT_TRUE(hv::math::approx(leg->transform().localRotation(), hv::math::angleAxis(90, {0, 1, 0})));
  ASSERT_NE(t->getComponent<TplMarker>(), nullptr);
  EXPECT_FALSE(t->getComponent<TplMarker>()->enabled());
  // Templates live outside every scene.
  EXPECT_TRUE(t->isTemplate());
  // An object with no scene is also not found by name, so a template does not get mixed up with
  // the live objects that game code looks up.
  EXPECT_EQ(t->scene(), nullptr);
  EXPECT_EQ(world.findByName("Posed"), nullptr);
}

// --- references and copies ---------------------------------------------------------

// A creature: refs on the root and on a child into its own tree, in plain fields,
// vectors, arrays and nested records.
constexpr const char* kRig = R"({
  "name": "Rig",
  "components": [{"type": "TplProbe",
    "target": "Body/Head", "other": "Body", "targets": ["", "Body", "Body/Head"],
    "slots": [{"label": "s0", "holder": "Body"}, {"label": "s1", "holder": null}],
    "pair": [{"holder": "Body/Head"}, {"holder": ""}],
    "main": {"holder": "Tail"},
    "pack": {"inner": {"holder": "Body"}, "extra": [{"holder": "Body/Head"}]}}],
  "children": [
    {"name": "Body", "components": [{"type": "TplMarker"}, {"type": "TplOther", "power": 8},
                                     {"type": "TplProbe", "target": "", "other": "Body"}],
     "children": [{"name": "Head"}]},
    {"name": "Tail"}]})";

// Every reference of the rig's probes, checked against the tree `rig`.
void expectRigRefsInto(SceneObject* rig) {
  // An assertion that fails in a helper leaves the helper, not the test that called it. The
  // callers add a trace to say which tree was being checked.
  ASSERT_NE(rig, nullptr);
  // The expected objects are looked up by path inside the given tree. One helper can therefore
  // check the template and its copies, and a reference that still led into another tree would
  // differ in its pointer.
  SceneObject* body = child(rig, "Body");
  SceneObject* head = child(rig, "Body/Head");
  SceneObject* tail = child(rig, "Tail");
  ASSERT_TRUE(body && head && tail);
  auto* p = rig->getComponent<TplProbe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->target.get(), head);
  // The file names the object "Body"; the reference has to hold the TplOther found on it.
  EXPECT_EQ(p->other.get(), body->getComponent<TplOther>());
  ASSERT_EQ(p->targets.size(), 3u);
  EXPECT_EQ(p->targets[0].get(), rig);
  EXPECT_EQ(p->targets[1].get(), body);
  EXPECT_EQ(p->targets[2].get(), head);
  ASSERT_EQ(p->slots.size(), 2u);
  EXPECT_EQ(p->slots[0].holder.get(), body);
  EXPECT_EQ(p->slots[0].label, "s0");
  // A null in the file gives an empty reference, while the empty string on pair[1] below gives the
  // root. The two must not be treated alike.
  EXPECT_TRUE(p->slots[1].holder.empty());
  EXPECT_EQ(p->pair[0].holder.get(), head);
  EXPECT_EQ(p->pair[1].holder.get(), rig);
  EXPECT_EQ(p->main.holder.get(), tail);
  EXPECT_EQ(p->pack.inner.holder.get(), body);
  ASSERT_EQ(p->pack.extra.size(), 1u);
  EXPECT_EQ(p->pack.extra[0].holder.get(), head);
  // A child's "" is the template's root, not the child.
  auto* bp = body->getComponent<TplProbe>();
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(bp->target.get(), rig);
  EXPECT_EQ(bp->other.get(), body->getComponent<TplOther>());
}

TEST_F(TemplateTest, ReferencesResolveFromTheTemplatesRoot) {
  world.templates().registerSource("Test/Rig", templateJson(kRig));
  SceneObject* rig = world.templates().load("Test/Rig");
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
  expectRigRefsInto(rig);
}

TEST_F(TemplateTest, SpawnedCopiesReferToThemselvesNotToTheTemplate) {
  // The two copies are made from one template and compared each with its own tree, so references
  // shared between copies, or left pointing into the template, would be caught.
  world.templates().registerSource("Test/Rig", templateJson(kRig));
  SceneObject* tpl = world.templates().load("Test/Rig");
  ASSERT_NE(tpl, nullptr);
  SceneObject* a = world.instantiate(*tpl, Vec3(5, 0, 0), hv::math::identity());
  SceneObject* b = world.instantiate(*tpl, Vec3(-5, 0, 0), hv::math::identity());
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->isTemplate());
  // The copy carries the short name "Rig", not the path "Test/Rig" it was loaded by.
  EXPECT_EQ(a->templateName(), "Rig");
  {
    SCOPED_TRACE("first copy");
    expectRigRefsInto(a);
  }
  {
    SCOPED_TRACE("second copy");
    expectRigRefsInto(b);
  }
  {
    SCOPED_TRACE("template after spawning");
    // Checked again after the copies were made, since remapping must write to the copy and leave
    // the original's references as they were.
    expectRigRefsInto(tpl);
  }
  // A copy of a live copy remaps the same way.
  SceneObject* c = world.instantiate(*a);
  {
    SCOPED_TRACE("copy of a live copy");
    expectRigRefsInto(c);
  }
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
}

// A copy made a child at a local pose is there before it is reported: a live
// original lying far off (a gun picked up) does not lend the copy its own pose.
TEST_F(TemplateTest, ACopyMadeAChildIsReportedAtItsLocalPose) {
  world.templates().registerSource("Test/Rig", templateJson(kRig));
  SceneObject* tpl = world.templates().load("Test/Rig");
  ASSERT_NE(tpl, nullptr);
  // The live original has a position and a rotation of its own, unlike the template, so a copy
  // that was reported before it got its local pose would show (40, 0, -30) or something derived
  // from it.
  SceneObject* lying = world.instantiate(*tpl, Vec3(40, 0, -30), hv::math::euler({0, 30, 0}));
  SceneObject* hand = world.createObject("Hand");
  // Done before the reporter is attached, so the hand adds no line to the report.
  hand->transform().setPositionAndRotation({2, 10, 0}, hv::math::euler({0, 90, 0}));
  char* text = nullptr;
  size_t length = 0;
  // A stream that writes into memory it allocates itself. Its buffer pointer and length can be
  // relied on after a flush or a close, and the buffer has to be released with free.
  std::FILE* out = open_memstream(&text, &length);
  {
    hv::Reporter reporter(out, false);
    world.setReporter(&reporter);
    // The same call is made for a template and for a live object, and both must give the same pose
    // and the same kind of line.
    for (const SceneObject* original : {tpl, lying}) {
      SceneObject* copy =
          world.instantiateChild(*original, hand->transform(), {1, 0, 0}, hv::math::identity());
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->transform().parent(), &hand->transform());
      EXPECT_EQ(copy->transform().localPosition(), Vec3(1, 0, 0));
      EXPECT_EQ(copy->transform().localRotation(), hv::math::identity());
    }
    // The world outlives the reporter, so the pointer is taken back before the end of the block
    // destroys it.
    world.setReporter(nullptr);
  }
  // Closing brings text and length up to date, so it comes before they are read. The string below
  // takes a copy, after which the buffer can be freed.
  std::fclose(out);
  const std::string report(text, length);
  std::free(text);
  // Both at the hand's +x, which its yaw of 90 turns to -z.
  std::istringstream lines(report);
  std::string line;
  int spawns = 0;
  while (std::getline(lines, line)) {
    ++spawns;
    // Finding the prefix at position 0 means that the line starts with it. The id is left open
    // because the test does not depend on it.
    EXPECT_EQ(line.rfind("step 0 spawn name=Rig id=", 0), 0u) << line;
    // The hand stands at (2, 10, 0), and its yaw turns the local (1, 0, 0) into (0, 0, -1), which
    // adds up to (2, 10, -1). This is the world position, not the local one.
    EXPECT_TRUE(line.ends_with(" pos=(2.00, 10.00, -1.00)")) << line;
  }
  // One line for each copy: Rig has three objects below its root, and none of them is reported
  // separately.
  EXPECT_EQ(spawns, 2);
}

// Live objects are numbered in creation order whenever templates load in between:
// template objects (and components added to them from code) count apart.
TEST_F(TemplateTest, LoadingATemplateMovesNoLiveNumber) {
  world.templates().registerSource("Test/Rig", templateJson(kRig));
  SceneObject* first = world.createObject("First");
  SceneObject* tpl = world.templates().load("Test/Rig");
  ASSERT_NE(tpl, nullptr);
  // Added from code after loading, so it shows that the owner being a template decides which count
  // is used, not the loader being at work.
  auto* late = tpl->addComponent<TplMarker>();
  SceneObject* second = world.createObject("Second");
  EXPECT_EQ(second->instanceId(), first->instanceId() + 1);

  std::vector<const hv::Object*> parts;
  // Held in a std::function because a lambda has no name to call itself by; it captures that
  // variable by reference and so can go down the tree. Transforms are used for the walk but are
  // not added to the list.
  std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
    parts.push_back(&o);
    for (auto& c : o.components()) parts.push_back(c.get());
    for (hv::Transform* t : o.transform().children()) collect(t->sceneObject());
  };
  collect(*tpl);
  for (const hv::Object* o : parts) EXPECT_GE(o->instanceId(), hv::Object::kTemplateNumbers);
  EXPECT_GE(late->instanceId(), hv::Object::kTemplateNumbers);

  // A copy is live: its numbers follow the live ones, root first.
  SceneObject* copy = world.instantiate(*tpl);
  ASSERT_NE(copy, nullptr);
  // The second object took one number, and the copy's root takes the next, although the whole
  // template was loaded and extended earlier.
  EXPECT_EQ(copy->instanceId(), second->instanceId() + 1);
  // The list is filled again from the copy, since its length is used below as the count of numbers
  // the copy took.
  parts.clear();
  collect(*copy);
  for (const hv::Object* o : parts) EXPECT_LT(o->instanceId(), hv::Object::kTemplateNumbers);
  // The copy has four objects, the four components from the file and the marker added in code,
  // nine parts in all. They take second + 1 to second + 9, so the next object gets second + 10.
  EXPECT_EQ(world.createObject("Third")->instanceId(), second->instanceId() + parts.size() + 1);
}

// Copying part of a live tree: references to objects outside the copied part
// keep pointing where they did.
TEST_F(TemplateTest, CopyingALiveSubtreeKeepsReferencesThatLeaveIt) {
  world.templates().registerSource("Test/Rig", templateJson(kRig));
  SceneObject* tpl = world.templates().load("Test/Rig");
  ASSERT_NE(tpl, nullptr);
  SceneObject* rig = world.instantiate(*tpl);
  ASSERT_NE(rig, nullptr);
  SceneObject* body = child(rig, "Body");
  auto* bodyProbe = body->getComponent<TplProbe>();
  // One reference stays inside the part about to be copied and one leaves it. A single list then
  // shows both outcomes: the first is remapped and the second is kept.
  bodyProbe->targets = {Ref<SceneObject>(child(rig, "Body/Head")), Ref<SceneObject>(child(rig, "Tail"))};

  // Only Body and what lies below it is copied, so Rig and Tail have no counterpart in the new
  // tree.
  SceneObject* copy = world.instantiate(*body);
  ASSERT_NE(copy, nullptr);
  auto* cp = copy->getComponent<TplProbe>();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->target.get(), rig) << "the root is outside the copied part";
  EXPECT_EQ(cp->other.get(), copy->getComponent<TplOther>());
  ASSERT_EQ(cp->targets.size(), 2u);
  EXPECT_EQ(cp->targets[0].get(), child(copy, "Head"));
  EXPECT_EQ(cp->targets[1].get(), child(rig, "Tail"));
  EXPECT_NE(cp->other.get(), body->getComponent<TplOther>());
}

TEST_F(TemplateTest, ASpawnedCopyHoldsTheTemplatesValues) {
  world.templates().registerSource("Test/Spawnable", templateJson(R"({"name": "Spawnable"})"));
  // The values differ from the defaults in the members, so a field that was forgotten in copying
  // would show its default and fail. The references are left out here because the rig tests cover
  // them.
  world.templates().registerSource("Test/Full", templateJson(R"({
    "name": "Full", "tag": "Finish", "layer": 3, "position": [1, 2, 3], "scale": [1, 2, 1],
    "rotation": [0, 45, 0],
    "components": [
      {"type": "TplProbe", "i8": -5, "u8": 200, "i16": -300, "u16": 60000, "i32": -70000,
       "u32": 3000000000, "flag": true, "speed": 0.75, "title": "Копия", "v2": [1, 2],
       "v3": [3, 4, 5], "turn": [10, 20, 30], "tint": "#102030", "mood": "agressive",
       "counts": [4, 5], "weights": [1, 2, 3], "slots": [{"label": "q", "amount": 2}],
       "pair": [{"amount": 1}, {"amount": 2}], "main": {"label": "m", "amount": 9},
       "pack": {"inner": {"label": "in"}, "extra": [{"amount": 6}]},
       "prefab": "Test/Spawnable", "texture": "builtin:checker"},
      {"type": "TplMarker", "note": "off", "enabled": false}],
    "children": [{"name": "Inactive child", "active": false}]})"));
  SceneObject* tpl = world.templates().load("Test/Full");
  ASSERT_NE(tpl, nullptr);
  // Asserted before the comparison: a field that failed to load would hold its default in both the
  // template and the copy, and would compare as equal.
  ASSERT_TRUE(log.errors().empty()) << joined(log.errors());
  SceneObject* copy = world.instantiate(*tpl);
  ASSERT_NE(copy, nullptr);

  EXPECT_EQ(copy->name(), "Full");
  EXPECT_EQ(copy->tag(), "Finish");
  EXPECT_EQ(copy->layer(), 3);
  // Spawned without a pose of its own, the copy takes over the local pose of the template's root.
  EXPECT_EQ(copy->transform().localPosition(), tpl->transform().localPosition());
  EXPECT_EQ(copy->transform().localScale(), tpl->transform().localScale());
  EXPECT_TRUE(hv::math::approx(copy->transform().localRotation(), tpl->transform().localRotation()));
  ASSERT_NE(child(copy, "Inactive child"), nullptr);
  EXPECT_FALSE(child(copy, "Inactive child")->activeSelf());

  const TplProbe& t = *tpl->getComponent<TplProbe>();
  const TplProbe& c = *copy->getComponent<TplProbe>();
  // Makes sure that two components are being compared, and not one with itself.
  EXPECT_NE(&t, &c);
  EXPECT_EQ(c.i8, t.i8);
  EXPECT_EQ(c.u8, t.u8);
  EXPECT_EQ(c.i16, t.i16);
  EXPECT_EQ(c.u16, t.u16);
  EXPECT_EQ(c.i32, t.i32);
  EXPECT_EQ(c.u32, t.u32);
  EXPECT_EQ(c.flag, t.flag);
  EXPECT_EQ(c.speed, t.speed);
  EXPECT_EQ(c.title, t.title);
  EXPECT_EQ(c.v2, t.v2);
  EXPECT_EQ(c.v3, t.v3);
  EXPECT_EQ(c.turn, t.turn);
  EXPECT_EQ(c.tint, t.tint);
  EXPECT_EQ(c.mood, t.mood);
  EXPECT_EQ(c.counts, t.counts);
  EXPECT_EQ(c.weights, t.weights);
  ASSERT_EQ(c.slots.size(), t.slots.size());
  EXPECT_EQ(c.slots[0].label, t.slots[0].label);
  EXPECT_EQ(c.slots[0].amount, t.slots[0].amount);
  EXPECT_EQ(c.pair[1].amount, t.pair[1].amount);
  EXPECT_EQ(c.main.label, t.main.label);
  EXPECT_EQ(c.main.amount, t.main.amount);
  EXPECT_EQ(c.pack.inner.label, t.pack.inner.label);
  ASSERT_EQ(c.pack.extra.size(), 1u);
  EXPECT_EQ(c.pack.extra[0].amount, t.pack.extra[0].amount);
  EXPECT_EQ(c.prefab.path(), t.prefab.path());
  // A template reference is not remapped or copied along: the copy's field and a direct load lead
  // to the same template object.
  EXPECT_EQ(c.prefab.get(), world.templates().load("Test/Spawnable"));
  EXPECT_EQ(c.texture, t.texture);
  // The values loaded really are the ones written (not two equal defaults).
  EXPECT_EQ(c.u32, 3000000000u);
  EXPECT_EQ(c.title, "Копия");

  auto* marker = copy->getComponent<TplMarker>();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->note, "off");
  EXPECT_FALSE(marker->enabled());
}

// --- bases -------------------------------------------------------------------------

class TemplateBases : public TemplateTest {
 protected:
  // Only registers the sources; nothing is loaded until a test asks for it. Puppy builds on Dog
  // and Dog on Animal, and since no base has been loaded beforehand, loading Puppy alone has to
  // bring in the other two.
  void SetUp() override {
    world.templates().registerSource("Test/Animal", templateJson(R"({
      "name": "Animal", "tag": "Alive", "scale": [2, 2, 2],
      "components": [
        {"type": "TplProbe", "i32": 1, "title": "animal", "speed": 2,
         "main": {"label": "base label", "amount": 1}},
        {"type": "TplOther", "power": 5},
        {"type": "TplMarker", "note": "first"},
        {"type": "TplMarker", "note": "second"}],
      "children": [
        {"name": "Body", "components": [{"type": "TplProbe", "i32": 5}],
         "children": [{"name": "Heart"}]},
        {"name": "Tail", "position": [0, 0, -1]}]})"));
    // Components are matched by type and by their order within that type. The bare {"type":
    // "TplMarker"} changes nothing but stands for the base's first marker, so that the entry after
    // it reaches the second. Children are matched by name: Body merges with the base's Body, and
    // Ear is new.
    world.templates().registerSource("Test/Dog", R"({"format": 1, "base": "Test/Animal", "object": {
      "name": "Dog",
      "components": [
        {"type": "TplProbe", "title": "dog", "main": {"amount": 2}},
        {"type": "TplOther", "remove": true},
        {"type": "TplMarker"},
        {"type": "TplMarker", "note": "second, dog's"}],
      "children": [
        {"name": "Body", "position": [0, 1, 0], "components": [{"type": "TplProbe", "i32": 6}]},
        {"name": "Ear", "components": [{"type": "TplOther", "power": 1}]}]}})");
    // Adds TplOther again after Dog removed it, and names Ear, which exists in Dog but not in
    // Animal. Both need Dog's changes to be applied before Puppy's.
    world.templates().registerSource("Test/Puppy", R"({"format": 1, "base": "Test/Dog", "object": {
      "name": "Puppy", "scale": [1, 1, 1],
      "components": [{"type": "TplProbe", "speed": 0.5}, {"type": "TplOther", "power": 2}],
      "children": [{"name": "Ear", "components": [{"type": "TplOther", "power": 9}]}]}})");
  }
};

TEST_F(TemplateBases, AVariantOverridesAddsRemovesAndMergesChildren) {
  SceneObject* dog = world.templates().load("Test/Dog");
  ASSERT_NE(dog, nullptr);
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
  EXPECT_EQ(dog->name(), "Dog");
  EXPECT_EQ(dog->tag(), "Alive");
  EXPECT_EQ(dog->transform().localScale(), Vec3(2, 2, 2));

  auto probes = dog->getComponents<TplProbe>();
  // Still one probe: the variant's entry was merged into the base's and not added beside it.
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0]->title, "dog");
  EXPECT_EQ(probes[0]->i32, 1);
  EXPECT_EQ(probes[0]->speed, 2.f);
  // A nested record merges member by member. The variant gives just "amount", so the label stays
  // that of the base and the amount goes from 1 to 2.
  EXPECT_EQ(probes[0]->main.label, "base label");
  EXPECT_EQ(probes[0]->main.amount, 2);
  EXPECT_EQ(dog->getComponent<TplOther>(), nullptr);
  auto markers = dog->getComponents<TplMarker>();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0]->note, "first");
  EXPECT_EQ(markers[1]->note, "second, dog's");

  // Body and Tail from the base, and Ear from the variant.
  ASSERT_EQ(dog->transform().childCount(), 3u);
  SceneObject* body = child(dog, "Body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->transform().localPosition(), Vec3(0, 1, 0));
  ASSERT_EQ(body->getComponents<TplProbe>().size(), 1u);
  EXPECT_EQ(body->getComponent<TplProbe>()->i32, 6);
  // The variant's Body lists no children, and Heart survives, so leaving out a key keeps what the
  // base has.
  EXPECT_NE(child(dog, "Body/Heart"), nullptr);
  ASSERT_NE(child(dog, "Tail"), nullptr);
  EXPECT_EQ(child(dog, "Tail")->transform().localPosition(), Vec3(0, 0, -1));
  ASSERT_NE(child(dog, "Ear"), nullptr);
  EXPECT_EQ(child(dog, "Ear")->getComponent<TplOther>()->power, 1);

  // The base is untouched by its variant.
  SceneObject* animal = world.templates().load("Test/Animal");
  ASSERT_NE(animal, nullptr);
  EXPECT_EQ(animal->getComponent<TplProbe>()->title, "animal");
  EXPECT_EQ(animal->getComponent<TplProbe>()->main.amount, 1);
  ASSERT_NE(animal->getComponent<TplOther>(), nullptr);
  EXPECT_EQ(animal->transform().childCount(), 2u);
  EXPECT_EQ(child(animal, "Body")->getComponent<TplProbe>()->i32, 5);
}

TEST_F(TemplateBases, AChainOfTwoBasesAppliesBothInOrder) {
  SceneObject* puppy = world.templates().load("Test/Puppy");
  ASSERT_NE(puppy, nullptr);
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
  EXPECT_EQ(puppy->name(), "Puppy");
  EXPECT_EQ(puppy->tag(), "Alive");
  EXPECT_EQ(puppy->transform().localScale(), Vec3(1, 1, 1));
  auto* p = puppy->getComponent<TplProbe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->title, "dog");
  EXPECT_EQ(p->i32, 1);
  // Animal gives 2, Dog says nothing, Puppy gives 0.5; the last template that names a field wins.
  EXPECT_EQ(p->speed, 0.5f);
  // Removed by the middle template, added back by the last one.
  ASSERT_EQ(puppy->getComponents<TplOther>().size(), 1u);
  EXPECT_EQ(puppy->getComponent<TplOther>()->power, 2);
  EXPECT_EQ(child(puppy, "Body")->getComponent<TplProbe>()->i32, 6);
  ASSERT_NE(child(puppy, "Ear"), nullptr);
  // One component and not two: Puppy's entry changed the TplOther that Dog had put on Ear, taking
  // its power from 1 to 9.
  ASSERT_EQ(child(puppy, "Ear")->getComponents<TplOther>().size(), 1u);
  EXPECT_EQ(child(puppy, "Ear")->getComponent<TplOther>()->power, 9);
  EXPECT_EQ(puppy->transform().childCount(), 3u);

  SceneObject* copy = world.instantiate(*puppy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->templateName(), "Puppy");
  EXPECT_EQ(copy->getComponent<TplProbe>()->speed, 0.5f);
}

// --- bad content -------------------------------------------------------------------

struct BadTemplate {
  // Also becomes the name of the test once spaces and signs are replaced, so no two cases may
  // share the same wording.
  const char* what;
  std::vector<std::pair<std::string, std::string>> sources;  // path, file text; the first is loaded
  const char* errorAt;                      // "file: /json/path:" the one error line must contain
  std::function<void(SceneObject*)> check;  // what still loads (null: nothing)
};

// GoogleTest finds this through the namespace of the type, so it has to stay beside BadTemplate.
// Without it, failures would show the parameter as raw bytes.
void PrintTo(const BadTemplate& c, std::ostream* os) { *os << c.what; }

// Does not build on TemplateTest; the test body makes its own world and log for each case.
class BadTemplateContent : public ::testing::TestWithParam<BadTemplate> {};

TEST_P(BadTemplateContent, GivesOneErrorLineAndLoadsWhatItCan) {
  const BadTemplate& c = GetParam();
  hv::World world;
  hv::LogCapture log;
  // All sources go in before the load, because the first one may name the others as a base or as
  // an instance.
  for (auto& [path, text] : c.sources) world.templates().registerSource(path, text);
  SceneObject* root = world.templates().load(c.sources.front().first);
  auto errors = log.errors();
  ASSERT_EQ(errors.size(), 1u) << joined(errors);
  EXPECT_NE(errors[0].find(c.errorAt), std::string::npos) << errors[0];
  // A case without a check expects that nothing loads at all. The others expect a usable root,
  // which is asserted before the check follows the pointer.
  if (c.check) {
    ASSERT_NE(root, nullptr);
    c.check(root);
    // Spawning what loaded works and says nothing more.
    EXPECT_NE(world.instantiate(*root), nullptr);
    // Runs a frame with the copy in the world, so a problem that would appear only once its
    // components are live is logged before the count is taken again.
    world.frame(16'666'667);
    EXPECT_EQ(log.errors().size(), 1u) << joined(log.errors());
  } else {
    EXPECT_EQ(root, nullptr);
  }
  // Asking again neither repeats the error nor changes the answer.
  EXPECT_EQ(world.templates().load(c.sources.front().first), root);
  EXPECT_EQ(log.errors().size(), 1u) << joined(log.errors());
}

// Its assertion ends just this helper, so a check that calls it goes on to its next line even if
// the probe is missing.
void hasProbeWithI32(SceneObject* o, int32_t v) {
  auto* p = o->getComponent<TplProbe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->i32, v);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplateContent,
    ::testing::Values(
        BadTemplate{"unknown component type",
                    {{"Bad/Type", templateJson(R"({"name": "T", "components": [
                        {"type": "TplNoSuchComponent", "i32": 1}, {"type": "TplProbe", "i32": 4}]})")}},
                    "Bad/Type.template.json: /object/components/0/type:",
                    [](SceneObject* o) {
                      // The unknown type is skipped and the entry after it is still built. The
                      // count of one also shows that the transform is not part of components().
                      EXPECT_EQ(o->components().size(), 1u);
                      hasProbeWithI32(o, 4);
                    }},
        BadTemplate{
            "unknown field",
            {{"Bad/Field", templateJson(R"({"components": [{"type": "TplProbe", "i32": 4, "speeed": 2}]})")}},
            "Bad/Field.template.json: /object/components/0/speeed:",
            [](SceneObject* o) {
              hasProbeWithI32(o, 4);
              EXPECT_EQ(o->getComponent<TplProbe>()->speed, TplProbe().speed);
            }},
        BadTemplate{
            "wrong value type",
            {{"Bad/Value",
              templateJson(R"({"components": [{"type": "TplProbe", "i32": "four", "flag": true}]})")}},
            "Bad/Value.template.json: /object/components/0/i32:",
            [](SceneObject* o) {
              hasProbeWithI32(o, TplProbe().i32);
              EXPECT_TRUE(o->getComponent<TplProbe>()->flag);
            }},
        BadTemplate{"object name that is not a string",
                    {{"Bad/Name", templateJson(R"({"name": 5, "tag": "Finish"})")}},
                    "Bad/Name.template.json: /object/name:",
                    [](SceneObject* o) {
                      // The bad name falls back to the name an unnamed object gets, and the tag
                      // written after it is still read.
                      EXPECT_EQ(o->name(), "GameObject");
                      EXPECT_EQ(o->tag(), "Finish");
                    }},
        BadTemplate{
            "integer out of range",
            {{"Bad/Range", templateJson(R"({"components": [{"type": "TplProbe", "u8": 256, "i32": 4}]})")}},
            "Bad/Range.template.json: /object/components/0/u8:",
            [](SceneObject* o) {
              hasProbeWithI32(o, 4);
              EXPECT_EQ(o->getComponent<TplProbe>()->u8, TplProbe().u8);
            }},
        BadTemplate{"broken object reference",
                    {{"Bad/Ref", templateJson(R"({"components": [{"type": "TplProbe", "target": "Body/Nose",
                        "other": "Body"}], "children": [{"name": "Body", "components": [{"type": "TplOther"}]}]})")}},
                    "Bad/Ref.template.json: /object/components/0/target:",
                    [](SceneObject* o) {
                      auto* p = o->getComponent<TplProbe>();
                      ASSERT_NE(p, nullptr);
                      // A broken path leaves the reference empty, and the good reference next to
                      // it still resolves.
                      EXPECT_TRUE(p->target.empty());
                      EXPECT_NE(p->other.get(), nullptr);
                    }},
        BadTemplate{"component reference to an object without that component",
                    {{"Bad/CompRef", templateJson(R"({"components": [{"type": "TplProbe", "other": "Body"}],
                        "children": [{"name": "Body", "components": [{"type": "TplMarker"}]}]})")}},
                    "Bad/CompRef.template.json: /object/components/0/other:",
                    [](SceneObject* o) { EXPECT_TRUE(o->getComponent<TplProbe>()->other.empty()); }},
        BadTemplate{"position beyond a float",
                    {{"Bad/FarPos", templateJson(R"({"position": [0, 1e39, 0], "tag": "Finish"})")}},
                    "Bad/FarPos.template.json: /object/position:",
                    [](SceneObject* o) {
                      // 1e39 is too large for a float, so the whole position is refused and stays
                      // at the origin. The next two cases hold numbers a float can store but which
                      // lie beyond what the loader accepts for a placement.
                      EXPECT_EQ(o->transform().localPosition(), hv::Vec3(0, 0, 0));
                      EXPECT_EQ(o->tag(), "Finish");
                    }},
        BadTemplate{"position beyond the placement bound",
                    {{"Bad/FarPos2", templateJson(R"({"position": [2e6, 0, 0]})")}},
                    "Bad/FarPos2.template.json: /object/position:",
                    [](SceneObject* o) { EXPECT_EQ(o->transform().localPosition(), hv::Vec3(0, 0, 0)); }},
        BadTemplate{"scale beyond the placement bound",
                    {{"Bad/BigScale", templateJson(R"({"scale": [1, -1e7, 1]})")}},
                    "Bad/BigScale.template.json: /object/scale:",
                    [](SceneObject* o) { EXPECT_EQ(o->transform().localScale(), hv::Vec3(1, 1, 1)); }},
        BadTemplate{"rotation beyond a float",
                    {{"Bad/Turn", templateJson(R"({"rotation": [1e39, 0, 0]})")}},
                    "Bad/Turn.template.json: /object/rotation:",
                    [](SceneObject* o) { EXPECT_EQ(o->transform().localRotation(), hv::math::identity()); }},
        BadTemplate{"unknown base",
                    {{"Bad/Orphan", R"({"format": 1, "base": "Bad/NoSuchBase", "object": {
                        "name": "Orphan", "components": [{"type": "TplProbe", "i32": 4}]}})"}},
                    "Bad/Orphan.template.json: /base:",
                    [](SceneObject* o) {
                      // The variant is built from its own content alone when its base is missing.
                      EXPECT_EQ(o->name(), "Orphan");
                      hasProbeWithI32(o, 4);
                    }},
        BadTemplate{"cyclic base",
                    {{"Bad/CycleA", R"({"format": 1, "base": "Bad/CycleB", "object": {
                        "name": "A", "components": [{"type": "TplProbe", "i32": 4}]}})"},
                     {"Bad/CycleB", R"({"format": 1, "base": "Bad/CycleA", "object": {
                        "name": "B", "components": [{"type": "TplMarker"}]}})"}},
                    "Bad/CycleB.template.json: /base:",
                    [](SceneObject* o) {
                      // A is loaded first and asks for B, and B asks for A again. The circle
                      // closes at B's "base" key, so the error names B's file, while A still loads
                      // with its own name and probe.
                      EXPECT_EQ(o->name(), "A");
                      hasProbeWithI32(o, 4);
                    }},
        BadTemplate{"missing format version",
                    {{"Bad/NoFormat",
                      R"({"object": {"name": "NoFormat", "components": [{"type": "TplProbe", "i32": 4}]}})"}},
                    "Bad/NoFormat.template.json: /:",
                    [](SceneObject* o) {
                      // The path is just "/" because a missing key has no place of its own to
                      // point at. The content is still read, unlike that of a format number that
                      // is too high.
                      EXPECT_EQ(o->name(), "NoFormat");
                      hasProbeWithI32(o, 4);
                    }},
        BadTemplate{"format version from the future",
                    {{"Bad/Future", R"({"format": 2, "object": {"name": "Future"}})"}},
                    "Bad/Future.template.json: /format:",
                    nullptr},
        BadTemplate{"invalid JSON",
                    {{"Bad/Broken", R"({"format": 1, "object": {"name": "Broken",)"}},
                    "Bad/Broken.template.json: /:",
                    nullptr},
        BadTemplate{
            "not an object at the top", {{"Bad/Array", R"([1, 2])"}}, "Bad/Array.template.json: /:", nullptr},
        BadTemplate{"unknown top-level key",
                    {{"Bad/Key", R"({"format": 1, "objekt": {}, "object": {"name": "Key"}})"}},
                    "Bad/Key.template.json: /objekt:",
                    [](SceneObject* o) { EXPECT_EQ(o->name(), "Key"); }},
        BadTemplate{"unknown object key",
                    {{"Bad/ObjKey", templateJson(R"({"name": "ObjKey", "positon": [1, 2, 3]})")}},
                    "Bad/ObjKey.template.json: /object/positon:",
                    [](SceneObject* o) { EXPECT_EQ(o->name(), "ObjKey"); }},
        BadTemplate{"template instance naming a missing template",
                    {{"Bad/Instance", templateJson(R"({"name": "Holder", "children": [
                        {"template": "Bad/NoSuchTemplate", "name": "Lost"}, {"name": "Kept"}]})")}},
                    "Bad/Instance.template.json: /object/children/0/template:",
                    [](SceneObject* o) {
                      // The instance that cannot be built leaves no empty object behind, so "Kept"
                      // is the one child.
                      EXPECT_EQ(o->transform().childCount(), 1u);
                      EXPECT_NE(child(o, "Kept"), nullptr);
                    }},
        BadTemplate{"template holding instances of itself",
                    {{"Bad/Nest", templateJson(R"({"name": "Nest", "children": [
                        {"name": "Egg"}, {"template": "Bad/Nest"}]})")}},
                    "Bad/Nest.template.json: /object/children/1/template:",
                    [](SceneObject* o) {
                      // Only the instance that would start the endless nesting is dropped; the
                      // sibling before it stays.
                      EXPECT_EQ(o->transform().childCount(), 1u);
                      EXPECT_NE(child(o, "Egg"), nullptr);
                    }},
        BadTemplate{"templates holding instances of each other",
                    {{"Bad/Hen", templateJson(R"({"name": "Hen", "children": [{"template": "Bad/Egg"}]})")},
                     {"Bad/Egg", templateJson(R"({"name": "Egg", "children": [
                        {"name": "Yolk"}, {"template": "Bad/Hen"}]})")}},
                    "Bad/Hen.template.json: /object/children/0/children/1/template:",
                    [](SceneObject* o) {
                      // The path names the file being loaded and runs through the instance:
                      // children/0 is Hen's Egg, and children/1 below it is the place in Egg that
                      // asks for Hen again.
                      EXPECT_EQ(o->transform().childCount(), 1u);
                      EXPECT_NE(child(o, "Egg/Yolk"), nullptr);
                      EXPECT_EQ(child(o, "Egg")->transform().childCount(), 1u);
                    }},
        BadTemplate{"removal flag that is not a boolean",
                    {{"Bad/Remove",
                      templateJson(R"({"components": [{"type": "TplProbe", "remove": "yes", "i32": 4}]})")}},
                    "Bad/Remove.template.json: /object/components/0/remove:",
                    [](SceneObject* o) { hasProbeWithI32(o, 4); }},
        BadTemplate{"component without a type name in a base",
                    {{"Bad/Variant", R"({"format": 1, "base": "Bad/TypelessBase", "object": {
                        "name": "Variant", "components": [{"type": "TplProbe", "i32": 4}]}})"},
                     {"Bad/TypelessBase", templateJson(R"({"name": "Base", "components": [{"type": 5}]})")}},
                    "Bad/Variant.template.json: /object/components/0:",
                    [](SceneObject* o) {
                      // The entry without a usable type stands in the base, but the error is given
                      // under the variant's file, since that is the one being loaded. The
                      // variant's own probe is not lost with it.
                      EXPECT_EQ(o->name(), "Variant");
                      hasProbeWithI32(o, 4);
                    }}),
    [](const ::testing::TestParamInfo<BadTemplate>& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so the other characters
      // are replaced: "not an object at the top" becomes not_an_object_at_the_top.
      std::string name;
      // The cast below matters because isalnum is defined for the values of an unsigned char and
      // for EOF, and a plain char may be negative.
      for (char ch : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace

// Each level instances the one below twice, so level n holds 2^(n+1) - 1 objects in
// a file of a hundred bytes. Past the bound the template does not load and a scene
// keeps what it built before it; nothing of the cut-off tree stays behind.
TEST(TemplateBomb, OneTreeBuildsAtMostTheBoundWithOneErrorLine) {
  hv::World world;
  hv::LogCapture log;
  // 2^18 - 1 is 262,143. The bound of 50000 lies between level 14 with 32,767 objects and level 15
  // with 65,535, so level 17 and the level 16 used in the scene are both past it.
  const int levels = 17;  // 262,143 objects if nothing stopped it
  world.templates().registerSource("Bomb/L0", templateJson(R"({"name": "L0"})"));
  for (int n = 1; n <= levels; ++n) {
    // Both children name the same template one level down. Registering stores just the text, so
    // the doubling happens when a level is loaded.
    std::string below = "Bomb/L" + std::to_string(n - 1);
    world.templates().registerSource(
        "Bomb/L" + std::to_string(n),
        templateJson(R"({"name": "L)" + std::to_string(n) + R"(", "children": [{"template": ")" + below +
                     R"("}, {"template": ")" + below + R"("}]})"));
  }
  // Below the bound it is an ordinary template.
  SceneObject* small = world.templates().load("Bomb/L3");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->transform().childCount(), 2u);
  EXPECT_TRUE(log.errors().empty()) << joined(log.errors());

  // Taken after the small template was loaded, so that its 15 objects are in the starting count
  // and not mistaken for leftovers.
  size_t before = hv::ObjectTable::liveCount();
  EXPECT_EQ(world.templates().load("Bomb/L" + std::to_string(levels)), nullptr);
  ASSERT_EQ(log.errors().size(), 1u) << joined(log.errors());
  EXPECT_NE(log.errors()[0].find("Bomb/L17.template.json: /object/children/"), std::string::npos)
      << log.errors()[0];
  EXPECT_NE(log.errors()[0].find("more than 50000 objects"), std::string::npos) << log.errors()[0];
  // A frame is run before counting so that objects already marked for destruction have a chance to
  // go. The count afterwards may be at most one higher than before.
  world.frame(16'666'667);
  EXPECT_LE(hv::ObjectTable::liveCount(), before + 1);
  // The failure is remembered, so a second request does not build up to the bound again and adds
  // no line.
  EXPECT_EQ(world.templates().load("Bomb/L" + std::to_string(levels)), nullptr);
  EXPECT_EQ(log.errors().size(), 1u) << joined(log.errors());

  log.clear();
  // The large template stands between two plain objects, to show what happens to each side of it.
  // Its place in the list is the /objects/1/ of the error path.
  world.scenes().registerSource("BombScene", R"({"format": 1, "objects": [{"name": "Before"},
      {"template": "Bomb/L16"}, {"name": "After"}]})");
  hv::Scene* scene = world.scenes().loadScene("BombScene");
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(log.errors().size(), 1u) << joined(log.errors());
  EXPECT_NE(log.errors()[0].find("BombScene.scene.json: /objects/1/"), std::string::npos) << log.errors()[0];
  world.frame(16'666'667);
  // Before stays, and After is not built although it is a plain object of its own, so the load
  // stops at the bound. The objects of the template loaded earlier are not part of this count.
  EXPECT_EQ(world.objectCount(), 1u);
  EXPECT_NE(world.findByName("Before"), nullptr);
  EXPECT_EQ(world.findByName("After"), nullptr);
}
