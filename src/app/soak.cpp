#include "app/soak.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/anomalies/obx173.h"
#include "game/camera/cam_move_v2.h"
#include "game/catalogue/spawn_lists.h"
#include "game/people/dclass.h"

namespace halvane_app {

namespace {

bool finite(const hv::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string describe(const hv::SceneObject& o) {
  std::string s = "\"" + o.name() + "\" #" + std::to_string(o.instanceId());
  if (!o.templateName().empty() && o.templateName() != o.name()) s += " (" + o.templateName() + ")";
  return s;
}

std::string show(const hv::Vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

bool isLiving(const hv::SceneObject& o) {
  return o.getComponent<Halvane::Dclass>() || o.getComponent<Halvane::obx173>();
}

}  // namespace

MapBounds mapBounds(const hv::World& world) {
  MapBounds b;
  for (hv::Collider* c : world.findObjectsOfType<hv::Collider>()) {
    if (!c->enabled() || c->attachedRigidbody()) continue;
    const hv::Bounds cb = c->bounds();
    if (!finite(cb.min) || !finite(cb.max)) continue;
    if (b.empty) {
      b.min = cb.min;
      b.max = cb.max;
      b.empty = false;
    } else {
      b.min = glm::min(b.min, cb.min);
      b.max = glm::max(b.max, cb.max);
    }
  }
  return b;
}

std::string checkWorld(const hv::World& world, const MapBounds& bounds, hv::SceneObject** culprit) {
  std::string fault;
  world.forEachLiveObject([&](hv::SceneObject& o) {
    if (!fault.empty()) return;
    if (culprit) *culprit = &o;
    const hv::Vec3 p = o.transform().position();
    if (!finite(p)) {
      fault = "position not finite " + show(p) + ": " + describe(o);
      return;
    }
    const hv::Rigidbody* rb = o.getComponent<hv::Rigidbody>();
    if (rb) {
      if (!finite(rb->position())) {
        fault = "rigid body position not finite " + show(rb->position()) + ": " + describe(o);
        return;
      }
      if (!finite(rb->velocity())) {
        fault = "rigid body velocity not finite " + show(rb->velocity()) + ": " + describe(o);
        return;
      }
    }
    if (const hv::NavAgent* a = o.getComponent<hv::NavAgent>()) {
      if (!finite(a->velocity())) {
        fault = "navigation agent velocity not finite " + show(a->velocity()) + ": " + describe(o);
        return;
      }
      if (!finite(a->destination())) {
        fault = "navigation agent destination not finite " + show(a->destination()) + ": " + describe(o);
        return;
      }
    }
    if (bounds.empty) return;
    const bool living = isLiving(o);
    if (living && p.y < bounds.min.y - kBelowMargin) {
      fault = "living thing below the map " + show(p) + ", the map's floor is at y " +
              std::to_string(bounds.min.y) + ": " + describe(o);
      return;
    }
    if (!living && !rb) return;
    const hv::Vec3 m(kOutsideMargin);
    if (!hv::Bounds{bounds.min - m, bounds.max + m}.contains(p))
      fault = "out of the world " + show(p) + ", the map spans " + show(bounds.min) + " to " +
              show(bounds.max) + ": " + describe(o);
  });
  if (fault.empty() && culprit) *culprit = nullptr;
  return fault;
}

WorldCounts countWorld(const hv::World& world) {
  WorldCounts c;
  world.forEachLiveObject([&](hv::SceneObject& o) {
    ++c.objects;
    for (const auto& comp : o.components()) ++c.components[std::string(comp->className())];
  });
  return c;
}

namespace {

std::string megabytes(size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> GrowthCheck::sample(uint64_t step, const WorldCounts& c,
                                                                     size_t rss) {
  std::vector<std::pair<std::string, std::string>> grown;
  if (step < warmUp_) {
    objects_ = std::max(objects_, c.objects);
    rss_ = std::max(rss_, rss);
    for (const auto& [name, n] : c.components) components_[name] = std::max(components_[name], n);
    return grown;
  }
  bounding_ = true;
  if (c.objects > 2 * objects_ + 1000)
    grown.emplace_back("objects", "objects keep growing: " + std::to_string(c.objects) +
                                      " live, the warm-up's peak was " + std::to_string(objects_));
  for (const auto& [name, n] : c.components) {
    const auto it = components_.find(name);
    const size_t seen = it == components_.end() ? 0 : it->second;
    if (n > 2 * seen + 200)
      grown.emplace_back(name, "components " + name + " keep growing: " + std::to_string(n) +
                                   " live, the warm-up's peak was " + std::to_string(seen));
  }
  if (rss > 2 * rss_ + (size_t{512} << 20))
    grown.emplace_back("memory", "memory keeps growing: " + megabytes(rss) +
                                     " resident, the warm-up's peak was " + megabytes(rss_));
  return grown;
}

size_t residentBytes() {
  std::ifstream f("/proc/self/statm");
  size_t pages = 0, resident = 0;
  if (!(f >> pages >> resident)) return 0;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

namespace {

constexpr hv::Vec2 kScreen{1920, 1080};

// The player: decides what to do next and turns it into fingers, frame by frame.
class Player {
 public:
  enum Kind {
    kCatalogue,  // a category and a slot of the catalogue
    kSpawn,      // a tap on the map
    kCrowd,      // a person chosen and placed to keep the crowd up
    kPan,
    kZoom,
    kDrag,
    kThrow,
    kSave,
    kForget,
    kSkill,
    kWindow,  // opening and closing windows and panels, scrolling the catalogue
    kDelete,
    kReload,
    kIdle,
    kKinds
  };
  static constexpr const char* kNames[kKinds] = {"catalogue", "spawn",  "crowd",  "pan",    "zoom",
                                                 "drag",      "throw",  "save",   "forget", "skill",
                                                 "window",    "delete", "reload", "idle"};

  Player(const SoakOptions& o, uint64_t seed) : opt_(o), rng_(seed), nextReload_(o.reloadEvery) {}

  // The fingers for the coming frame.
  hv::ScriptedFrame next(hv::World& world, uint64_t step) {
    step_ = step;
    while (frames_.empty()) plan(world);
    hv::ScriptedFrame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
  }
  bool wantsReload() const { return reload_; }
  void reloaded() { reload_ = false; }
  void forget() {
    frames_.clear();
    then_ = nullptr;
  }
  uint64_t count(Kind k) const { return counts_[k]; }
  // What the player last did, and at which step, for a fault's line.
  std::string last() const { return std::string(kNames[last_]) + " at step " + std::to_string(lastAt_); }

 private:
  void bump(Kind k) {
    ++counts_[k];
    last_ = k;
    lastAt_ = step_;
  }
  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

  void idle(int n) {
    for (int i = 0; i < n; ++i) frames_.push_back({});
  }
  void hold(std::vector<hv::ScriptedTouch> fingers, int n) {
    for (int i = 0; i < n; ++i) frames_.push_back({fingers, {}, {}, {}});
  }
  // Finger 0 down at a, moved to b over n frames; lifted where it stops (a throw
  // lifts while still moving, a drag after resting there).
  void slide(hv::Vec2 a, hv::Vec2 b, int n, bool rest) {
    hold({{0, a}}, 2);
    for (int i = 1; i <= n; ++i)
      hold({{0, a + (b - a) * (static_cast<float>(i) / static_cast<float>(n))}}, 1);
    if (rest) hold({{0, b}}, 4);
    idle(2);
  }
  void tap(hv::Vec2 p) {
    hold({{0, p}}, 2);
    idle(2);
  }

  // The full path of an interface object ("HUD/Catalogue/Up").
  static std::string pathOf(const hv::SceneObject& o) {
    std::string p = o.name();
    for (const hv::Transform* t = o.transform().parent(); t; t = t->parent())
      p = t->sceneObject().name() + "/" + p;
    return p;
  }
  // An interface element whose path ends with `suffix`.
  static hv::SceneObject* element(hv::World& world, const std::string& suffix) {
    for (hv::ui::RectTransform* r : world.findObjectsOfType<hv::ui::RectTransform>(true)) {
      const std::string p = pathOf(r->sceneObject());
      if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          (p.size() == suffix.size() || p[p.size() - suffix.size() - 1] == '/'))
        return &r->sceneObject();
    }
    return nullptr;
  }
  // Where a finger lands on a shown element: the middle of its rectangle, when the
  // interface's own hit test there finds the element (or something inside it).
  static bool pointOn(hv::World& world, hv::SceneObject* o, hv::Vec2& out) {
    if (!o || !o->activeInHierarchy()) return false;
    auto* r = o->getComponent<hv::ui::RectTransform>();
    if (!r) return false;
    const hv::Vec2 p = r->localToScreen().apply(r->rect().center());
    hv::ui::Graphic* g = world.service<hv::UiSystem>().hitTest(p);
    if (!g) return false;
    for (const hv::Transform* t = &g->transform(); t; t = t->parent())
      if (&t->sceneObject() == o) {
        out = p;
        return true;
      }
    return false;
  }
  bool press(hv::World& world, const std::string& path) {
    hv::Vec2 p;
    if (!pointOn(world, element(world, path), p)) return false;
    tap(p);
    return true;
  }
  // A point on the map's view, clear of the interface.
  bool viewPoint(hv::World& world, hv::Vec2& out) {
    for (int tries = 0; tries < 8; ++tries) {
      const hv::Vec2 p(uniform(0.05f, 0.95f) * kScreen.x, uniform(0.05f, 0.95f) * kScreen.y);
      if (!world.service<hv::UiSystem>().hitTest(p)) {
        out = p;
        return true;
      }
    }
    return false;
  }
  // Where a thing is on screen, when it is in view and clear of the interface.
  static bool screenOf(hv::World& world, const hv::SceneObject& o, hv::Vec2& out) {
    hv::Camera* cam = hv::Camera::main();
    if (!cam) return false;
    const hv::Vec3 s = cam->worldToScreenPoint(o.transform().position() + hv::Vec3(0, 2, 0));
    if (!(s.z > 0) || s.x < 10 || s.y < 10 || s.x > kScreen.x - 10 || s.y > kScreen.y - 10) return false;
    if (world.service<hv::UiSystem>().hitTest({s.x, s.y})) return false;
    out = {s.x, s.y};
    return true;
  }

  // Things the player has placed and may pick up, drag or delete: roots made
  // from templates that have a rigid body (people, statues, props, guns, bodies).
  static std::vector<hv::SceneObject*> things(hv::World& world) {
    std::vector<hv::SceneObject*> out;
    for (hv::Rigidbody* rb : world.findObjectsOfType<hv::Rigidbody>()) {
      hv::SceneObject& o = rb->sceneObject();
      if (!o.transform().parent() && !o.templateName().empty()) out.push_back(&o);
    }
    return out;
  }

  bool openCatalogue(hv::World& world) {
    hv::SceneObject* open = element(world, "HUD/Open catalogue");
    if (open && open->activeInHierarchy()) return press(world, "HUD/Open catalogue");
    return true;
  }

  // Chooses an entry of a category: its button, then the slot showing the entry.
  bool choose(hv::World& world, Halvane::ArraySPAWNLIST category) {
    Halvane::SPAWN_lists* lists = Halvane::SPAWN_lists::SpawnListInstanceStatic.get();
    if (!lists) return false;
    const size_t n = lists->listOf(category).size();
    if (n == 0) return false;
    if (!openCatalogue(world)) return false;
    static constexpr const char* kButtons[] = {"Categories/Prop",    "Categories/NPC",   "Categories/OBX",
                                               "Categories/Weapons", "Categories/Tools", "Categories/Maps"};
    if (!press(world, kButtons[static_cast<int>(category)])) return false;
    idle(1);
    if (lists->ArrayOffset > 0) {
      // Scrolled: back to the top first, and choose on a later turn.
      press(world, "HUD/Catalogue/Up");
      idle(20);
      return true;
    }
    const int slot = roll(static_cast<int>(std::min<size_t>(n, 8)));
    if (!press(world, "HUD/Catalogue/Slots/Slot " + std::to_string(slot))) return false;
    idle(2);
    return true;
  }

  Halvane::ArraySPAWNLIST anyCategory(int people, int statues, size_t loose) {
    std::vector<Halvane::ArraySPAWNLIST> allowed;
    if (loose < kMaxLoose) {
      allowed.push_back(Halvane::ArraySPAWNLIST::Prop);
      allowed.push_back(Halvane::ArraySPAWNLIST::Weapons);
      allowed.push_back(Halvane::ArraySPAWNLIST::Tools);
    }
    if (people < opt_.maxPeople) allowed.push_back(Halvane::ArraySPAWNLIST::NPC);
    if (statues < kMaxStatues) allowed.push_back(Halvane::ArraySPAWNLIST::OBX);
    if (allowed.empty()) return Halvane::ArraySPAWNLIST::NPC;
    return allowed[static_cast<size_t>(roll(static_cast<int>(allowed.size())))];
  }

  void plan(hv::World& world) {
    const int people = static_cast<int>(world.findObjectsOfType<Halvane::Dclass>().size());
    const int statues = static_cast<int>(world.findObjectsOfType<Halvane::obx173>().size());
    const std::vector<hv::SceneObject*> mine = things(world);
    size_t loose = 0;
    for (hv::SceneObject* o : mine)
      if (!isLiving(*o)) ++loose;
    Halvane::SPAWN_lists* lists = Halvane::SPAWN_lists::SpawnListInstanceStatic.get();
    Halvane::CamMove_v2* cam = Halvane::CamMove_v2::staticCam.get();

    // The rest of what the last action began, now that its first part has shown.
    if (then_) {
      auto rest = std::move(then_);
      then_ = nullptr;
      rest(world);
      if (frames_.empty()) idle(1);
      return;
    }
    // An open window holds every touch on the map: close it first.
    if (cam && cam->isWindowOpened && roll(3) != 0) {
      frames_.push_back({{}, {"escape"}, {}, {}});
      idle(2);
      bump(kWindow);
      return;
    }
    if (people < opt_.minPeople) {
      // The crowd: a person chosen, then placed.
      const bool chosenPerson = lists && lists->SelectedInstance.isSet() &&
                                lists->categoryOf(lists->SelectedInstance) == Halvane::ArraySPAWNLIST::NPC;
      if (!chosenPerson) {
        if (choose(world, Halvane::ArraySPAWNLIST::NPC)) bump(kCatalogue);
        idle(4);
        return;
      }
      hv::Vec2 p;
      if (viewPoint(world, p)) tap(p);
      idle(roll(6));
      bump(kCrowd);
      // A view that shows no floor (all sky or walls too near) spawns nothing:
      // now and then look elsewhere.
      if (roll(8) == 0) planPan(world);
      return;
    }
    const int r = roll(100);
    if (r < 12) {
      if (choose(world, anyCategory(people, statues, loose))) bump(kCatalogue);
    } else if (r < 32) {
      // A tap on the map places the choice, unless the caps say otherwise.
      const bool chosen = lists && lists->SelectedInstance.isSet();
      const auto cat = chosen ? lists->categoryOf(lists->SelectedInstance) : std::nullopt;
      const bool capped = cat && ((*cat == Halvane::ArraySPAWNLIST::NPC && people >= opt_.maxPeople) ||
                                  (*cat == Halvane::ArraySPAWNLIST::OBX && statues >= kMaxStatues) ||
                                  (*cat != Halvane::ArraySPAWNLIST::NPC &&
                                   *cat != Halvane::ArraySPAWNLIST::OBX && loose >= kMaxLoose));
      hv::Vec2 p;
      if (!capped && viewPoint(world, p)) {
        tap(p);
        bump(kSpawn);
      }
    } else if (r < 40) {
      planPan(world);
    } else if (r < 44) {
      if (roll(2)) {
        frames_.push_back({{}, {}, {0, static_cast<float>(roll(7) - 3)}, {}});
      } else {
        // Two fingers: the second mirrored about the window's centre, spreading or closing.
        const hv::Vec2 c = kScreen * 0.5f;
        const float from = uniform(50, 400), to = uniform(50, 400);
        for (int i = 0; i <= 10; ++i) {
          const float s = from + (to - from) * static_cast<float>(i) / 10.f;
          hold({{0, c + hv::Vec2(s, 20)}, {1, c - hv::Vec2(s, 20)}}, 1);
        }
      }
      idle(2);
      bump(kZoom);
    } else if (r < 58) {
      // Pick something up and carry it, or fling it.
      const bool fling = r >= 52;
      hv::Vec2 from, to;
      if (!mine.empty() &&
          screenOf(world, *mine[static_cast<size_t>(roll(static_cast<int>(mine.size())))], from) &&
          viewPoint(world, to)) {
        slide(from, to, fling ? 3 + roll(3) : 10 + roll(30), !fling);
        bump(fling ? kThrow : kDrag);
      }
    } else if (r < 66) {
      // The first living thing touched becomes the saved creature: forget the
      // current one, then touch someone.
      std::vector<hv::SceneObject*> living;
      for (hv::SceneObject* o : mine)
        if (isLiving(*o)) living.push_back(o);
      hv::Vec2 p;
      if (!living.empty() &&
          screenOf(world, *living[static_cast<size_t>(roll(static_cast<int>(living.size())))], p)) {
        press(world, "HUD/Left/Creature/Forget");
        tap(p);
        bump(kSave);
      }
    } else if (r < 68) {
      if (press(world, "HUD/Left/Creature/Forget")) bump(kForget);
    } else if (r < 76) {
      const int skill = roll(3);
      if (press(world, "HUD/Left/Skills/Rows/Skill " + std::to_string(skill))) bump(kSkill);
    } else if (r < 86) {
      planWindow(world);
    } else if (r < 90 || loose >= kMaxLoose) {
      // The game has no delete control: the runner removes a placed thing as
      // the game's own removals do.
      std::vector<hv::SceneObject*> pool = mine;
      if (loose >= kMaxLoose)
        pool.erase(std::remove_if(pool.begin(), pool.end(), [](hv::SceneObject* o) { return isLiving(*o); }),
                   pool.end());
      if (!pool.empty()) {
        world.destroy(pool[static_cast<size_t>(roll(static_cast<int>(pool.size())))]);
        bump(kDelete);
      }
      idle(1);
    } else {
      idle(10 + roll(60));
      bump(kIdle);
    }
    if (opt_.reloadEvery > 0 && step_ >= nextReload_) {
      reload_ = true;
      bump(kReload);
      const uint64_t half = opt_.reloadEvery / 2;
      nextReload_ =
          step_ + half +
          static_cast<uint64_t>(roll(static_cast<int>(std::min<uint64_t>(opt_.reloadEvery, 1u << 30))));
    }
    if (frames_.empty()) idle(1);
  }

  void planPan(hv::World& world) {
    hv::Vec2 a, b;
    if (viewPoint(world, a) && viewPoint(world, b)) {
      slide(a, b, 5 + roll(25), true);
      bump(kPan);
    }
  }

  void planWindow(hv::World& world) {
    bool done = false;
    switch (roll(8)) {
      case 0:  // manual control: open, then (once it shows) steer, and close or leave it open
        if (press(world, "HUD/Left/Manual control")) {
          idle(3);
          then_ = [this](hv::World& w) {
            hv::Vec2 p;
            if (pointOn(w, element(w, "HUD/Manual control/Joystick"), p))
              slide(p, p + hv::Vec2(uniform(-120, 120), uniform(-120, 120)), 10 + roll(40), true);
            if (roll(2)) press(w, "HUD/Manual control/Close");
          };
          done = true;
        }
        break;
      case 1:  // the chosen entry's description, read a while, then closed
        if (press(world, "HUD/Chosen/Panel/Read")) {
          idle(20 + roll(20));
          then_ = [this](hv::World& w) { press(w, "HUD/Description/Close"); };
          done = true;
        }
        break;
      case 2: done = press(world, "HUD/Catalogue/Fold") || press(world, "HUD/Open catalogue"); break;
      case 3:
        done = press(world, "HUD/Catalogue/Down");
        idle(20);
        break;
      case 4:
        done = press(world, "HUD/Catalogue/Up");
        idle(20);
        break;
      case 5: done = press(world, "HUD/Catalogue/Recent/Recent " + std::to_string(roll(6))); break;
      case 6: done = press(world, "HUD/Catalogue/Clear"); break;
      default: done = press(world, "HUD/Left/Inventory/Refresh"); break;
    }
    if (done) bump(kWindow);
  }

  static constexpr int kMaxStatues = 2;
  static constexpr size_t kMaxLoose = 60;
  const SoakOptions& opt_;
  std::mt19937_64 rng_;
  std::deque<hv::ScriptedFrame> frames_;
  std::function<void(hv::World&)> then_;
  uint64_t counts_[kKinds] = {};
  bool reload_ = false;
  uint64_t nextReload_ = 0;
  uint64_t step_ = 0;
  Kind last_ = kIdle;
  uint64_t lastAt_ = 0;
};

}  // namespace

namespace {

// The world the player plays in: the gameplay scene, with the map asked for in
// place of the Lab.
std::unique_ptr<hv::World> openMap(const SoakOptions& o) {
  auto world = std::make_unique<hv::World>();
  world->useVirtualClock(o.fps);
  world->service<hv::UiSystem>().setScreenSize(kScreen);
  if (!world->scenes().loadScene("Gameplay")) return nullptr;
  for (int i = 0; i < 3; ++i) world->frame();
  if (o.map != "Lab") {
    world->scenes().unloadScene("Lab");
    if (!world->scenes().loadScene(o.map, hv::LoadMode::Additive)) return nullptr;
  }
  for (int i = 0; i < 3; ++i) world->frame();
  return world;
}

}  // namespace

int runSoak(const SoakOptions& o) {
  // The game's info lines (thousands a minute of play) stay out of the way;
  // warnings and errors still reach stderr.
  const bool wasOnStderr = hv::Log::stderrEnabled();
  hv::Log::setStderr(false);
  const int sink = hv::Log::addSink([](const hv::LogLine& l) {
    if (l.level != hv::LogLevel::Info) std::fprintf(stderr, "%s\n", l.text.c_str());
  });
  struct Restore {
    bool on;
    int sink;
    ~Restore() {
      hv::Log::removeSink(sink);
      hv::Log::setStderr(on);
    }
  } restore{wasOnStderr, sink};
  hv::Random::seed(o.seed);
  hv::Object::resetInstanceCounter();
  std::unique_ptr<hv::World> world = openMap(o);
  if (!world) {
    std::fprintf(o.out, "soak: cannot open the gameplay scene with map \"%s\"\n", o.map.c_str());
    return 1;
  }
  MapBounds bounds = mapBounds(*world);
  if (bounds.empty) {
    std::fprintf(o.out, "soak: map \"%s\" has no fixed colliders to bound it\n", o.map.c_str());
    return 1;
  }
  Player player(o, o.seed * 0x9E3779B97F4A7C15ull + 1);

  // Checked every few steps: positions; every few hundred: counts and memory.
  constexpr uint64_t kCheckEvery = 10, kCountEvery = 250;
  GrowthCheck growth(std::clamp<uint64_t>(o.steps / 5, 1000, 20000));
  size_t peakObjects = 0, peakRss = 0;

  uint64_t done = 0;  // steps of the worlds before this one
  uint64_t checkedAt = 0, countedAt = 0, nextProgress = o.progressEvery;
  uint64_t faults = 0;
  std::set<std::string> reported;  // kept going: the counts already reported
  // The line of a failed check; true when the run stops there.
  auto failed = [&](uint64_t step, const std::string& what) {
    ++faults;
    std::fprintf(o.out, "soak: FAILED at step %llu (seed %llu): %s; the player's last action: %s\n",
                 static_cast<unsigned long long>(step), static_cast<unsigned long long>(o.seed), what.c_str(),
                 player.last().c_str());
    std::fflush(o.out);
    return !o.keepGoing;
  };
  // A count's check, reported once in a run that keeps going.
  auto countFailed = [&](uint64_t step, const std::string& key, const std::string& what) {
    if (!reported.insert(key).second) return false;
    return failed(step, what);
  };

  while (done + world->time().physicsSteps < o.steps) {
    const uint64_t step = done + world->time().physicsSteps;
    if (player.wantsReload()) {
      // Clearing the world and opening the map again.
      done = step;
      world.reset();
      world = openMap(o);
      if (!world) {
        failed(step, "the map could not be opened again");
        return 1;
      }
      player.forget();
      player.reloaded();
      continue;
    }
    hv::Input::script({player.next(*world, step)});
    world->frame();
    const uint64_t now = done + world->time().physicsSteps;
    if (now >= checkedAt + kCheckEvery || now >= o.steps) {
      checkedAt = now;
      hv::SceneObject* culprit = nullptr;
      if (std::string f = checkWorld(*world, bounds, &culprit); !f.empty()) {
        if (failed(now, f)) return 1;
        // Played on: the object goes, as the engine would take it at last.
        if (culprit) world->destroy(culprit);
      }
    }
    if (now >= countedAt + kCountEvery || now >= o.steps) {
      countedAt = now;
      const WorldCounts c = countWorld(*world);
      const size_t rss = residentBytes();
      peakObjects = std::max(peakObjects, c.objects);
      peakRss = std::max(peakRss, rss);
      if (o.progressEvery > 0 && now >= nextProgress) {
        nextProgress = (now / o.progressEvery + 1) * o.progressEvery;
        std::fprintf(stderr, "soak: step %llu, %zu objects, %s resident, %llu failed checks\n",
                     static_cast<unsigned long long>(now), c.objects, megabytes(rss).c_str(),
                     static_cast<unsigned long long>(faults));
      }
      for (const auto& [kind, line] : growth.sample(now, c, rss))
        if (countFailed(now, kind, line)) return 1;
    }
  }
  const uint64_t total = done + world->time().physicsSteps;
  std::string kinds;
  for (int k = 0; k < Player::kKinds; ++k) {
    if (!kinds.empty()) kinds += ' ';
    kinds +=
        std::string(Player::kNames[k]) + "=" + std::to_string(player.count(static_cast<Player::Kind>(k)));
  }
  const std::string verdict = faults ? "FAILED (" + std::to_string(faults) + " failed checks)" : "ok";
  std::fprintf(o.out, "soak: %s steps=%llu seed=%llu actions: %s peak objects=%zu peak rss=%s%s\n",
               verdict.c_str(), static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(o.seed), kinds.c_str(), peakObjects,
               megabytes(peakRss).c_str(), growth.bounding() ? "" : " (too short to bound growth)");
  world->quit();
  return faults ? 1 : 0;
}

}  // namespace halvane_app
