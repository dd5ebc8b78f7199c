#include "app/headless.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/room_tally.h"
#include "engine/base/log.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/report.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "game/anomalies/obx173.h"
#include "game/entities/alive_form.h"
#include "game/entities/consistent_obj_container.h"
#include "game/people/dclass.h"

namespace halvane_app {

namespace {

// A coordinate: a whole decimal number within the placement bound (so never
// NaN or infinity, which from_chars would read).
bool parseCoordinate(std::string_view s, float& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && hv::math::isSanePlacement(out);
}

// The scene a run loads when none is named: spawners dropping crates and barrels.
constexpr const char* kDefaultScene = "Demo";

// Where the stepping went, most first, down to a tenth of a percent.
void printProfile(const hv::World& world, std::FILE* out) {
  auto entries = world.profile();
  int64_t total = 0;
  for (const auto& e : entries) total += e.ns;
  std::fprintf(out, "profile: %.3f s in hooks and systems\n", static_cast<double>(total) * 1e-9);
  std::fprintf(out, "%8s %10s %12s %10s  %s\n", "share", "ms", "calls", "ns/call", "what");
  for (const auto& e : entries) {
    double share = total > 0 ? 100.0 * static_cast<double>(e.ns) / static_cast<double>(total) : 0;
    if (share < 0.1) break;
    std::fprintf(out, "%7.1f%% %10.1f %12llu %10.0f  %s\n", share, static_cast<double>(e.ns) * 1e-6,
                 static_cast<unsigned long long>(e.calls),
                 e.calls ? static_cast<double>(e.ns) / static_cast<double>(e.calls) : 0.0, e.name.c_str());
  }
}

}  // namespace

void WalkTally::sample() {
  alive_ = 0;
  const auto& list = Halvane::DclassContainer().list;
  if (byPlace_.size() < list.size()) byPlace_.resize(list.size());
  // Each person is in memory of its own: their handles' entries are asked for
  // eight places ahead and the objects four ahead, so the misses overlap.
  constexpr size_t kEntriesAhead = 8, kObjectsAhead = 4;
  for (size_t place = 0; place < list.size(); ++place) {
    if (place + kEntriesAhead < list.size()) {
      list[place + kEntriesAhead].prefetch();
      if (place + kEntriesAhead < byPlace_.size()) byPlace_[place + kEntriesAhead].person.prefetch();
    }
    if (place + kObjectsAhead < list.size())
      if (const hv::SceneObject* ahead = list[place + kObjectsAhead].get()) hv::prefetch(ahead);
    hv::SceneObject* o = list[place].get();
    if (!o || !o->alive()) continue;
    const uint64_t id = o->instanceId();
    Seen& seen = byPlace_[place];
    // The person seen here last time is still one while its component lives;
    // otherwise the registry says whether the object is a person.
    Halvane::Dclass* person = seen.id == id ? seen.person.get() : nullptr;
    if (!person && !(person = Halvane::Dclass::People(o->world()).find(*o))) continue;
    ++alive_;
    const hv::Vec3 p = o->transform().position();
    if (seen.id != id) {
      auto [it, fresh] = index_.try_emplace(id, static_cast<uint32_t>(last_.size()));
      seen = {id, it->second, person};
      if (fresh) {
        last_.emplace_back(p.x, p.z);
        continue;
      }
    } else {
      seen.person = person;
    }
    auto& last = last_[seen.at];
    // The differences of two floats are exact in double, so the plain root is as
    // good as hypot here, and much cheaper six million times a run.
    const double dx = static_cast<double>(p.x) - last.first, dz = static_cast<double>(p.z) - last.second;
    distance_ += std::sqrt(dx * dx + dz * dz);
    last = {p.x, p.z};
  }
}

bool parseSpawn(const std::string& text, SpawnRequest& out) {
  out = SpawnRequest();
  size_t at = text.rfind('@');
  size_t star = text.rfind('*');
  if (at != std::string::npos) {
    out.name = text.substr(0, at);
    std::string_view rest(text.c_str() + at + 1);
    float v[3];
    for (int i = 0; i < 3; ++i) {
      size_t comma = rest.find(',');
      std::string_view part = rest.substr(0, comma);
      if (!parseCoordinate(part, v[i])) return false;
      if (i < 2) {
        if (comma == std::string_view::npos) return false;
        rest = rest.substr(comma + 1);
      } else if (comma != std::string_view::npos) {
        return false;
      }
    }
    out.atPoint = true;
    out.x = v[0];
    out.y = v[1];
    out.z = v[2];
  } else if (star != std::string::npos) {
    out.name = text.substr(0, star);
    std::string_view n(text.c_str() + star + 1);
    auto r = std::from_chars(n.data(), n.data() + n.size(), out.count);
    if (r.ec != std::errc() || r.ptr != n.data() + n.size() || out.count < 1 || out.count > 100000)
      return false;
  } else {
    out.name = text;
  }
  return !out.name.empty();
}

int runHeadless(const HeadlessOptions& o) {
  hv::Random::seed(o.seed);
  hv::Object::resetInstanceCounter();
  auto owned = std::make_unique<hv::World>();
  hv::World& world = *owned;
  world.useVirtualClock(o.fps);
  hv::Reporter reporter(o.out, o.json);
  world.setReporter(&reporter);

  std::string scene = !o.map.empty() ? o.map : !o.scene.empty() ? o.scene : kDefaultScene;
  if (!world.scenes().loadScene(scene)) {
    world.setReporter(nullptr);
    return 1;
  }

  // Every name is looked up before anything is spawned: a run with a name it does
  // not know stops with an error line for each and a failing exit status, so
  // scripts notice the mistake rather than read a run without those objects.
  std::vector<hv::SceneObject*> templates;
  bool unknown = false;
  for (const SpawnRequest& s : o.spawns) {
    std::string path = world.templates().findPath(s.name);
    templates.push_back(path.empty() ? nullptr : world.templates().load(path));
    if (!templates.back()) {
      hv::Log::error(path.empty() ? "--spawn: no template named \"" + s.name + "\""
                                  : "--spawn: template \"" + s.name + "\" could not be loaded");
      unknown = true;
    }
  }
  if (unknown) {
    world.setReporter(nullptr);
    return 1;
  }

  for (size_t at = 0; at < o.spawns.size(); ++at) {
    const SpawnRequest& s = o.spawns[at];
    hv::SceneObject* tpl = templates[at];
    // The spawn markers belong to the map; no template carries one, so one lookup
    // serves the whole request (a lookup walks every object in the world).
    std::vector<hv::SceneObject*> markers;
    if (!s.atPoint) markers = world.findAllWithTag("RaycastSpawner");
    for (int i = 0; i < s.count; ++i) {
      hv::Vec3 p{s.x, s.y, s.z};
      if (!s.atPoint) {
        if (!markers.empty())
          p = markers[static_cast<size_t>(hv::Random::range(0, static_cast<int>(markers.size())))]
                  ->transform()
                  .position();
      }
      world.instantiate(*tpl, p, hv::math::identity());
    }
  }

  world.time().stepLimit = o.steps;
  world.time().timeScale = o.timeScale;
  if (o.beforeSteps) o.beforeSteps(world);
  if (o.profile) world.setProfiling(true);  // the stepping only, not the loading
  WalkTally walked;
  walked.sample();
  RoomTally rooms(world);
  rooms.sample();
  // Frames until exactly `steps` physics steps have run.
  uint64_t sampledAt = world.time().physicsSteps;
  while (world.time().physicsSteps < o.steps) {
    world.frame();
    if (world.time().physicsSteps >= sampledAt + WalkTally::kStepsPerSample) {
      sampledAt = world.time().physicsSteps;
      walked.sample();
      rooms.sample();
    }
  }
  walked.sample();
  rooms.sample();
  reporter.event(world.time().physicsSteps, "people",
                 {{"people", static_cast<int64_t>(walked.people())},
                  {"alive", static_cast<int64_t>(walked.alive())},
                  {"walked", std::round(walked.distance() * 100) / 100}});
  // Maps that mark no rooms have no rooms line.
  if (!rooms.empty()) reporter.event(world.time().physicsSteps, "rooms", rooms.fields());
  // Deaths are the game's to report; in a run where it reported none, the
  // destroyed template objects count as the dead.
  const hv::ReportCounts& dead = reporter.counts(Halvane::kDeadReportGroup);
  // What fell out of the world shows only in a run where something did.
  std::vector<std::pair<std::string, hv::ReportCounts>> groups = {
      {"alive", reporter.counts(hv::Reporter::kAlive)},
      {"dead", dead.empty() ? reporter.counts(hv::Reporter::kDestroyed) : dead}};
  if (const hv::ReportCounts& fell = reporter.counts(hv::PhysicsWorld::kFellReportGroup); !fell.empty())
    groups.emplace_back(hv::PhysicsWorld::kFellReportGroup, fell);
  // Likewise the steps a statue stood still because it was watched.
  if (const hv::ReportCounts& watched = reporter.counts(Halvane::obx173::kWatchedReportGroup);
      !watched.empty())
    groups.emplace_back(Halvane::obx173::kWatchedReportGroup, watched);
  reporter.summary(world.time().physicsSteps, groups);
  if (o.profile) printProfile(world, stderr);
  world.setReporter(nullptr);
  world.quit();
  if (o.leaveWorldAtExit) {
    // Still reachable from here at exit, so leak checkers do not count it
    // (volatile: the store must stay, though nothing reads it).
    [[maybe_unused]] static hv::World* volatile left = nullptr;
    left = owned.release();
  }
  return 0;
}

}  // namespace halvane_app
