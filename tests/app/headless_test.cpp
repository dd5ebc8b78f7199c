// The headless runner: argument forms, and seeded runs that repeat byte for byte.
#include "app/headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"

namespace {

using halvane_app::HeadlessOptions;
using halvane_app::SpawnRequest;

std::string run(HeadlessOptions o) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  o.out = f;
  EXPECT_EQ(halvane_app::runHeadless(o), 0);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

TEST(Headless, SpawnArguments) {
  struct Case {
    const char* text;
    bool ok;
    std::string name;
    bool atPoint;
    float x, y, z;
    int count;
  } cases[] = {
      {"Crate", true, "Crate", false, 0, 0, 0, 1},
      {"OBX-173@1.5,-2,30", true, "OBX-173", true, 1.5f, -2, 30, 1},
      {"D-class*12", true, "D-class", false, 0, 0, 0, 12},
      {"Crate@1,2", false, "", false, 0, 0, 0, 1},
      {"Crate@1,2,3,4", false, "", false, 0, 0, 0, 1},
      {"Crate@a,b,c", false, "", false, 0, 0, 0, 1},
      {"Crate*0", false, "", false, 0, 0, 0, 1},
      {"Crate*x", false, "", false, 0, 0, 0, 1},
      {"@1,2,3", false, "", false, 0, 0, 0, 1},
      {"D-class@nan,0,50", false, "", false, 0, 0, 0, 1},
      {"D-class@0,-nan,50", false, "", false, 0, 0, 0, 1},
      {"D-class@inf,0,50", false, "", false, 0, 0, 0, 1},
      {"D-class@0,0,-infinity", false, "", false, 0, 0, 0, 1},
      {"D-class@1e39,0,0", false, "", false, 0, 0, 0, 1},
      {"D-class@0,2e6,0", false, "", false, 0, 0, 0, 1},
      {"D-class@-1e6,0,1e6", true, "D-class", true, -1e6f, 0, 1e6f, 1},
  };
  for (const Case& c : cases) {
    SpawnRequest s;
    EXPECT_EQ(halvane_app::parseSpawn(c.text, s), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(s.name, c.name) << c.text;
    EXPECT_EQ(s.atPoint, c.atPoint) << c.text;
    EXPECT_EQ(s.count, c.count) << c.text;
    EXPECT_FLOAT_EQ(s.x, c.x);
    EXPECT_FLOAT_EQ(s.y, c.y);
    EXPECT_FLOAT_EQ(s.z, c.z);
  }
}

// A name with no template stops the run before it steps: one error line for
// each such name, nothing spawned or reported, and a failing exit status.
TEST(Headless, AnUnknownSpawnNameFailsTheRun) {
  struct Case {
    std::vector<SpawnRequest> spawns;
    std::vector<std::string> errors;
  } cases[] = {
      {{{"NoSuchThing", true, 1, 2, 3, 1}}, {R"(--spawn: no template named "NoSuchThing")"}},
      {{{"Crate", true, 1, 2, 3, 1}, {"Nothing", false, 0, 0, 0, 2}},
       {R"(--spawn: no template named "Nothing")"}},
      {{{"Ghost", false, 0, 0, 0, 1}, {"Crate", false, 0, 0, 0, 1}, {"Wraith", true, 0, 0, 0, 1}},
       {R"(--spawn: no template named "Ghost")", R"(--spawn: no template named "Wraith")"}},
  };
  for (const Case& c : cases) {
    HeadlessOptions o;
    o.steps = 10;
    o.spawns = c.spawns;
    char* buf = nullptr;
    size_t len = 0;
    o.out = open_memstream(&buf, &len);
    hv::LogCapture log;
    EXPECT_EQ(halvane_app::runHeadless(o), 1) << c.spawns.front().name;
    std::fclose(o.out);
    std::string out(buf, len);
    std::free(buf);
    EXPECT_EQ(out.find("spawn"), std::string::npos) << out;
    EXPECT_EQ(out.find("summary"), std::string::npos) << out;
    EXPECT_EQ(log.errors(), c.errors);
  }
}

TEST(Headless, SeededRunsRepeatByteForByteAndSeedsDiffer) {
  HeadlessOptions o;
  o.steps = 400;
  o.json = true;
  o.seed = 7;
  o.spawns = {{"Crate", true, 1, 2, 3, 1}, {"Barrel", false, 0, 0, 0, 3}};
  std::string a = run(o), b = run(o);
  EXPECT_EQ(a, b);
  o.seed = 8;
  EXPECT_NE(run(o), a);
  o.fps = 30;
  o.seed = 7;
  std::string slow = run(o);
  EXPECT_EQ(slow, run(o));
}

TEST(Headless, JsonLinesEndWithTheSummary) {
  HeadlessOptions o;
  o.steps = 400;
  o.json = true;
  o.spawns = {{"Crate", true, 4, 0, 8, 1}};
  std::istringstream lines(run(o));
  std::string line, last;
  int spawns = 0, destroys = 0;
  nlohmann::json first;
  while (std::getline(lines, line)) {
    nlohmann::json j = nlohmann::json::parse(line);
    ASSERT_TRUE(j.contains("event")) << line;
    if (j["event"] == "summary") {
      last = line;
      continue;
    }
    ASSERT_TRUE(j.contains("step")) << line;
    if (j["event"] == "spawn") {
      if (!spawns) first = j;
      ++spawns;
    }
    if (j["event"] == "destroy") ++destroys;
  }
  ASSERT_FALSE(last.empty());
  nlohmann::json s = nlohmann::json::parse(last);
  EXPECT_EQ(s["steps"], 400);
  int alive = 0, dead = 0;
  for (auto& [k, v] : s["alive"].items()) alive += v.get<int>();
  for (auto& [k, v] : s["dead"].items()) dead += v.get<int>();
  EXPECT_EQ(alive, spawns - destroys);
  EXPECT_EQ(dead, destroys);
  EXPECT_GT(destroys, 0) << "crates in the demo live a few seconds; 8 s of play must see some go";
  EXPECT_EQ(first["name"], "Crate");
  EXPECT_EQ(first["pos"], nlohmann::json::parse("[4.0, 0.0, 8.0]"));
}

// The "people" line just before the summary: how many people the run had, how
// many are left, and the ground they walked.
TEST(Headless, PeopleLineTalliesTheGroundPeopleWalked) {
  struct Case {
    std::vector<SpawnRequest> spawns;
    int people;
    bool walks;
  } cases[] = {
      {{{"D-class", false, 0, 0, 0, 6}, {"Security", false, 0, 0, 0, 2}, {"Chaos", false, 0, 0, 0, 2}},
       10,
       true},
      {{{"Wooden crate", false, 0, 0, 0, 2}}, 0, false},
  };
  for (const Case& c : cases) {
    HeadlessOptions o;
    o.map = "Lab";
    o.steps = 1500;
    o.seed = 3;
    o.json = true;
    o.spawns = c.spawns;
    std::istringstream lines(run(o));
    std::string line;
    std::vector<nlohmann::json> all;
    while (std::getline(lines, line)) all.push_back(nlohmann::json::parse(line));
    // The Lab marks rooms: people, rooms, summary.
    ASSERT_GE(all.size(), 3u);
    const nlohmann::json& people = all[all.size() - 3];
    ASSERT_EQ(people["event"], "people") << people.dump();
    EXPECT_EQ(people["people"], c.people);
    EXPECT_LE(people["alive"].get<int>(), c.people);
    const double walked = people["walked"].get<double>();
    // Nobody outruns the run skill (70 units/s) for the 30 simulated seconds.
    EXPECT_LE(walked, c.people * 30.0 * 70.0);
    if (c.walks)
      EXPECT_GT(walked, 100.0) << "people wander between the map's points";
    else
      EXPECT_EQ(walked, 0.0);
  }
}

// The "rooms" line between the people line and the summary: the living people
// in each room the map marks, those in none, and each room's mean over the run.
TEST(Headless, RoomsLineCountsThePeopleInEachRoomOfTheMap) {
  HeadlessOptions o;
  o.map = "Lab";
  o.steps = 10;
  o.json = true;
  o.spawns = {{"D-class", true, 0, -9, 56, 1},
              {"Scientist", true, 5, -9, 50, 1},
              {"D-class", true, 103, -27, 40, 1},
              {"D-class", true, 300, -27, 55, 1},  // beside the building
              {"Wooden crate", true, 0, -9, 60, 1}};
  std::istringstream lines(run(o));
  std::string line;
  std::vector<nlohmann::ordered_json> all;  // in the order written
  while (std::getline(lines, line)) all.push_back(nlohmann::ordered_json::parse(line));
  ASSERT_GE(all.size(), 3u);
  const nlohmann::ordered_json& rooms = all[all.size() - 2];
  ASSERT_EQ(rooms["event"], "rooms") << rooms.dump();
  const char* names[] = {"Containment", "Lobby",   "Storage", "Chemistry", "Offices",
                         "Cafeteria",   "Servers", "Biology", "Medical",   "Stairwell"};
  std::vector<std::string> keys, want = {"step", "event"};
  for (auto& [k, v] : rooms.items()) keys.push_back(k);
  for (const char* n : names) want.push_back(n);
  want.push_back("outside");
  for (const char* n : names) want.push_back(std::string(n) + ".mean");
  EXPECT_EQ(keys, want);
  for (const char* n : names) {
    const int people = std::string(n) == "Offices" ? 2 : std::string(n) == "Stairwell" ? 1 : 0;
    EXPECT_EQ(rooms[n], people) << n;
    // Ten steps move nobody out of a room: every sample saw the same.
    EXPECT_EQ(rooms[std::string(n) + ".mean"], static_cast<double>(people)) << n;
  }
  EXPECT_EQ(rooms["outside"], 1);

  o.map = "";  // the demo marks no rooms: no line
  std::istringstream demo(run(o));
  while (std::getline(demo, line)) EXPECT_NE(nlohmann::json::parse(line)["event"], "rooms") << line;
}

}  // namespace

namespace {

// Counters by group and key, shown in the summary under the names and in the
// order given, the same in both forms.
TEST(Headless, ReportCountersAndTheSummaryInBothForms) {
  struct Case {
    bool json;
    const char* summary;
  } cases[] = {
      {false, "summary steps=9 seen: A=2 C=1 none: gone: B=1\n"},
      {true, R"({"event":"summary","steps":9,"seen":{"A":2,"C":1},"none":{},"gone":{"B":1}})"
             "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    {
      hv::Reporter r(f, c.json);
      r.count("seen", "A");
      r.count("seen", "A");
      r.count("seen", "B", 2);
      r.count("seen", "B", -2);  // down to 0: gone from the group
      r.count("seen", "C", -1);  // never counted: stays out
      r.count("seen", "C");
      r.count("gone", "B");
      EXPECT_EQ(r.counts("seen"), (hv::ReportCounts{{"A", 2}, {"C", 1}}));
      EXPECT_TRUE(r.counts("never").empty());
      r.summary(9, {{"seen", r.counts("seen")}, {"none", {}}, {"gone", r.counts("gone")}});
    }
    std::fclose(f);
    EXPECT_EQ(std::string(buf, len), c.summary);
    std::free(buf);
  }
}

// The summary's dead are the deaths the game reports; in a run without any
// (crates that go), the destroyed template objects.
TEST(Headless, TheDeadAreTheReportedDeathsOnceThereAreAny) {
  struct Case {
    std::vector<SpawnRequest> spawns;
    std::string map;
    bool deaths;
  } cases[] = {
      {{{"OBX-173", false, 0, 0, 0, 1}, {"D-class", false, 0, 0, 0, 10}, {"Crate", true, 0, 0, 0, 1}},
       "Lab",
       true},
      {{{"Crate", true, 4, 0, 8, 1}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    HeadlessOptions o;
    o.map = c.map;
    // Ten people blinking each at their own time hold the statue for long spells.
    o.steps = 1000;
    o.seed = 5;
    o.json = true;
    o.spawns = c.spawns;
    std::istringstream lines(run(o));
    std::string line;
    std::map<std::string, int> deaths, destroys;
    nlohmann::json summary;
    while (std::getline(lines, line)) {
      nlohmann::json j = nlohmann::json::parse(line);
      if (j["event"] == "death") ++deaths[j["name"]];
      if (j["event"] == "destroy") ++destroys[j["name"]];
      if (j["event"] == "summary") summary = j;
    }
    ASSERT_TRUE(summary.contains("dead")) << summary.dump();
    std::map<std::string, int> dead;
    for (auto& [k, v] : summary["dead"].items()) dead[k] = v.get<int>();
    EXPECT_EQ(!deaths.empty(), c.deaths);
    EXPECT_FALSE(destroys.empty());
    EXPECT_NE(deaths, destroys);
    EXPECT_EQ(dead, c.deaths ? deaths : destroys);
  }
}

// A body removed for falling out of the world is counted under "fell" in the
// summary; a run where nothing fell has no such group.
TEST(Headless, TheSummaryCountsWhatFellOutOnlyWhenSomethingDid) {
  struct Case {
    float x;  // where the crate is put: in the Lab's middle room, or far off the map
    nlohmann::json fell;
  } cases[] = {{0, nullptr}, {5000, {{"Wooden crate", 1}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    HeadlessOptions o;
    o.map = "Lab";
    o.steps = 500;
    o.json = true;
    o.spawns = {{"Wooden crate", true, c.x, -26, 50, 1}};
    std::istringstream lines(run(o));
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    const nlohmann::json summary = nlohmann::json::parse(last);
    ASSERT_EQ(summary["event"], "summary");
    if (c.fell.is_null())
      EXPECT_FALSE(summary.contains("fell")) << last;
    else
      EXPECT_EQ(summary["fell"], c.fell) << last;
  }
}

// Where a dropped body is at every physics step, when it first touches something
// and when it first comes to rest; kept outside the run's world, which ends with it.
struct DropTrace {
  std::vector<hv::Vec3> positions;  // at the start of every step
  std::vector<hv::Quat> rotations;
  int64_t touchedAt = -1, restingAt = -1;
  std::string touched;
};

class DropWatch : public hv::Component {
  HV_CLASS(DropWatch, hv::Component)
 public:
  DropTrace* trace = nullptr;
  void fixedUpdate() override {
    auto* body = getComponent<hv::Rigidbody>();
    trace->positions.push_back(body->position());
    trace->rotations.push_back(body->rotation());
    if (trace->restingAt < 0 && trace->positions.size() > 1 && body->isSleeping())
      trace->restingAt = static_cast<int64_t>(hv::Time::physicsStepCount());
  }
  void onCollisionEnter(const hv::Collision& c) override {
    if (trace->touchedAt >= 0) return;
    trace->touchedAt = static_cast<int64_t>(hv::Time::physicsStepCount());
    trace->touched = c.other ? c.other->name() : "";
  }
  static void reflect(hv::ClassBuilder<DropWatch>&) {}
};
HV_REGISTER_COMPONENT(DropWatch);

// The speed of the game changes when the steps come, not what they do: a crate
// dropped onto the Lab's floor at a quarter, half, normal, double and four times
// the speed lands on the same step and passes the same points at every step.
TEST(Headless, ADroppedCrateStepsTheSameAtEverySpeed) {
  constexpr hv::Vec3 kDrop{0, 0, 50};  // in the offices, over their floor (its top at y -9)
  auto drop = [&](double scale) {
    HeadlessOptions o;
    o.map = "Lab";
    o.steps = 250;
    o.timeScale = scale;
    o.spawns = {{"Wooden crate", true, kDrop.x, kDrop.y, kDrop.z, 1}};
    DropTrace trace;
    o.beforeSteps = [&](hv::World& world) {
      world.forEachLiveObject([&](hv::SceneObject& obj) {
        if (obj.name() == "Wooden crate" && glm::length(obj.transform().position() - kDrop) < 1e-3f)
          obj.addComponent<DropWatch>()->trace = &trace;
      });
    };
    run(o);
    return trace;
  };
  const DropTrace normal = drop(1);
  ASSERT_EQ(normal.positions.size(), 250u) << "the crate was found and watched every step";
  EXPECT_LT(normal.positions.back().y, kDrop.y - 5) << "it fell";
  ASSERT_GT(normal.touchedAt, 10) << "it fell a while before it touched anything, not " << normal.touched;
  EXPECT_EQ(normal.touched, "Offices floor");
  EXPECT_GT(normal.restingAt, normal.touchedAt) << "and came to rest after";
  for (double scale : {0.25, 0.5, 2.0, 4.0}) {
    SCOPED_TRACE(scale);
    const DropTrace t = drop(scale);
    EXPECT_EQ(t.touchedAt, normal.touchedAt);
    EXPECT_EQ(t.touched, normal.touched);
    EXPECT_EQ(t.restingAt, normal.restingAt);
    ASSERT_EQ(t.positions.size(), normal.positions.size());
    for (size_t i = 0; i < t.positions.size(); ++i) {
      // Exactly the same numbers, not merely close ones.
      ASSERT_EQ(t.positions[i], normal.positions[i]) << "step " << i;
      ASSERT_EQ(t.rotations[i], normal.rotations[i]) << "step " << i;
    }
  }
}

TEST(Headless, ReportsNeverThrowOnValuesThatAreNotNumbers) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  {
    hv::Reporter r(f, true);
    const double nan = std::nan("");
    r.event(3, "damage", {{"amount", 2.5}, {"health", nan}, {"pos", hv::Vec3(1, INFINITY, 0)}});
  }
  std::fclose(f);
  std::string line(buf, len);
  std::free(buf);
  EXPECT_EQ(line,
            "{\"step\":3,\"event\":\"damage\",\"amount\":2.5,\"health\":null,\"pos\":[1.0,null,0.0]}\n");
}

}  // namespace
