// Guns, bullets and pick-up ammunition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/anim/pose_set.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "game/entities/alive_form.h"
#include "game/entities/near_obj_utilities.h"
#include "game/people/bullet_ai.h"
#include "game/people/check_weapon.h"
#include "game/people/important_tools.h"
#include "game/people/shotgun.h"
#include "game/props/move_to_point.h"

using namespace Halvane;

namespace {

// Something alive to shoot at: remembers every SetDamage call.
struct HitLog : IAliveConfigs {
  // One pair per SetDamage call, in call order, so the size of the list is the number of bullets
  // that did damage.
  std::vector<std::pair<int, bool>> hits;
  void SetDamage(int damageValue, bool setBloodLust) override {
    hits.emplace_back(damageValue, setBloodLust);
  }
  // Does nothing on purpose: the target outlives any damage and goes on counting hits.
  void KillForm(bool) override {}
};

// A component that is also an IAliveForm, so game code that looks for something alive on the hit
// object reaches the log through GetField. The returned pointer leads into this component and is
// good only while the component lives.
class ShotTarget : public hv::Component, public IAliveForm {
  HV_CLASS(ShotTarget, hv::Component)
 public:
  HitLog log;
  IAliveConfigs* GetField() override { return &log; }
  float heigh() const override { return 7; }
  static void reflect(hv::ClassBuilder<ShotTarget>&) {}
};

// The bullet has two children, Slug and Tracer. A fired bullet lets go of the tracer, which is why
// one child is expected to remain later on.
constexpr const char* kBullet = R"({"format": 1, "object": {"name": "TestBullet",
  "components": [{"type": "Bullet_AI"}],
  "children": [{"name": "Slug"},
               {"name": "Tracer", "components": [{"type": "MoveToPoint", "Speed": 0.5}]}]}})";

// Each test gets a fresh world and the same random seed, so the spread of the bullets repeats from
// run to run. The bullet template is registered here because the guns refer to it by name.
struct Weapons : ::testing::Test {
  hv::World world;

  Weapons() {
    hv::Random::seed(5);
    world.templates().registerSource("TestWeapons/Bullet", kBullet);
  }
  void step(int n = 1) {
    // One frame is 20 ms of game time and carries one physics step, so 100 steps make 2 s.
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
  // A box that takes hits when `alive`, else a plain wall.
  hv::SceneObject* box(const hv::Vec3& center, const hv::Vec3& size, bool alive) {
    hv::SceneObject* o = world.createObject(alive ? "Target" : "Wall");
    o->transform().setPosition(center);
    o->addComponent<hv::BoxCollider>()->size = size;
    // Without a ShotTarget the box still stops bullets, but there is nothing on it to take damage.
    if (alive) o->addComponent<ShotTarget>();
    return o;
  }
  // A gun at the origin whose muzzle (the emitter's object) looks along +z.
  Shotgun* gun(int shootSpeed, int damage, int bulletsPerFire) {
    hv::SceneObject* g = world.createObject("Gun");
    hv::SceneObject* m = world.createObject("Muzzle");
    m->transform().setParent(&g->transform(), false);
    auto* particles = m->addComponent<hv::ParticleSystem>();
    // Kept silent at start, so that particles counted after a shot come from the shot alone.
    particles->playOnAwake = false;
    auto* s = g->addComponent<Shotgun>();
    s->Particles = particles;
    s->ShotgunInst.ShootSpeed = shootSpeed;
    s->ShotgunInst.Damage = damage;
    s->ShotgunInst.BulletsPerFire = bulletsPerFire;
    s->ShotgunInst.BulletInstance = hv::TemplateRef("TestWeapons/Bullet");
    return s;
  }
  // For boxes made with alive set; a plain wall has no ShotTarget and the pointer would be null.
  // The reference stays good across steps, so callers can hold it or clear the list through it.
  static std::vector<std::pair<int, bool>>& hitsOn(hv::SceneObject* target) {
    return target->getComponent<ShotTarget>()->log.hits;
  }
  // Finds the bullets that were parented to the object they hit. It looks at direct children only,
  // so a bullet that hit nothing does not show up here.
  static std::vector<Bullet_AI*> bulletsIn(hv::SceneObject* o) {
    std::vector<Bullet_AI*> out;
    for (hv::Transform* c : o->transform().children())
      if (auto* b = c->sceneObject().getComponent<Bullet_AI>()) out.push_back(b);
    return out;
  }
};

TEST_F(Weapons, ShootSpeedThirtyIsReadyAgainAfterTenSteps) {
  hv::SceneObject* target = box({0, 0, 20}, {12, 12, 1}, true);
  Shotgun* g = gun(30, 5, 1);
  step();  // let the physics world take the target in

  g->requestShot();
  step();
  ASSERT_EQ(hitsOn(target).size(), 1u) << "a ready gun fires on its next physics step";
  // The timer is set to ShootSpeed by the shot and is not lowered in that same step, so the full
  // 30 is still there.
  EXPECT_EQ(g->ShotgunInst.ReloadTimer, 30);
  EXPECT_FALSE(g->ShotgunInst.Shooted);
  EXPECT_EQ(g->Particles->particleCount(), 25) << "the muzzle flashes";

  // Requests while reloading wait, and only one is remembered.
  g->requestShot();
  step(5);
  g->requestShot();
  step(5);
  EXPECT_EQ(g->ShotgunInst.ReloadTimer, 0) << "30 falls by 3 a step";
  EXPECT_EQ(hitsOn(target).size(), 1u) << "no shot while reloading";
  step();
  EXPECT_EQ(hitsOn(target).size(), 2u) << "ready after 10 steps: the waiting request fires";
  // The second shot needs 10 steps to reload. The other 10 leave room for a third shot, which
  // would show up if requests were counted rather than flagged.
  step(20);
  EXPECT_EQ(hitsOn(target).size(), 2u) << "the request was remembered once";
  EXPECT_EQ(g->ShotgunInst.ReloadTimer, 0) << "an idle ready gun stays at 0";
}

// Nothing watches a headless figure, so nothing poses it, yet a gun in its hand
// fires from where the shooting pose holds the hand, not from the arm at rest.
TEST_F(Weapons, AGunInAnUnseenHandFiresFromThePosedHand) {
  // Idle has no pose and Aim uses the shooting pose, so the arm moves only once Aim is played.
  hv::AnimatorController::registerSource("TestWeapons/Figure",
                                         R"({"format": 1, "poses": "People/Figure", "layers": [
    {"states": [{"name": "Idle", "length": 1}, {"name": "Aim", "length": 1, "pose": "shoot"}]}]})");
  hv::SceneObject* figure = world.createObject("Figure");
  // Inactive while it is put together, and switched on after the parts, the controller path and
  // the poser are in place.
  figure->setActive(false);
  hv::SceneObject* arm = nullptr;
  // The part names come from the pose set itself, so the poser finds a child for each part it
  // knows.
  for (const std::string& name : hv::FigurePoseSet::load("People/Figure")->parts) {
    hv::SceneObject* p = world.createObject(name);
    p->transform().setParent(&figure->transform(), false);
    p->transform().setLocalPosition({0, 6, 0});
    if (name == "ArmR") arm = p;
  }
  figure->addComponent<hv::Animator>()->controller.path = "TestWeapons/Figure";
  figure->addComponent<hv::FigurePoser>();
  figure->setActive(true);
  Shotgun* g = gun(30, 5, 1);
  g->transform().setParent(&arm->transform(), false);
  g->transform().setLocalPosition({0, -4, 0});  // the hand, an arm's length below the shoulder
  hv::Transform& muzzle = g->Particles->transform();
  step();
  const hv::Vec3 atRest = muzzle.position();
  // The shoulder is at height 6 and the gun hangs 4 below it, which gives 2.
  EXPECT_NEAR(atRest.y, 2, 1e-4f) << "never posed";

  figure->getComponent<hv::Animator>()->play("Aim", 0, 0);
  g->ShotgunInst.ShootTo = {0, 6, 50};
  g->requestShot();
  step();
  std::vector<Bullet_AI*> fired;
  for (Bullet_AI* b : hv::World::current().findObjectsOfType<Bullet_AI>()) fired.push_back(b);
  ASSERT_EQ(fired.size(), 1u);
  // The arm points ahead in the shooting pose: the hand near shoulder height, in front.
  EXPECT_GT(muzzle.position().y, 4.f);
  // An arm of length 4 held level would bring the hand from (0, 2, 0) to (0, 6, 4). The limits of
  // 4 and 2 leave room for a pose that is not quite level.
  EXPECT_GT(muzzle.position().z, 2.f);
  const hv::Vec3 from = fired[0]->transform().position();
  EXPECT_LT(hv::math::distance(from, muzzle.position()), 1e-3f);
  // Between those two places lie about 5.7 units, so a bullet more than 3 away from the resting
  // place cannot have started there.
  EXPECT_GT(hv::math::distance(from, atRest), 3.f);
}

TEST_F(Weapons, EveryBulletOfAShotHasItsOwnSpreadAndDamage) {
  // The target's centre is at 40 and it is 1 deep, so its near face is at 39.5.
  constexpr float kDist = 39.5f;  // muzzle to the target's face
  // A turn of 4 degrees moves the hole by about 2.8 at this distance, so a target 60 wide catches
  // the whole spread.
  hv::SceneObject* target = box({0, 0, 40}, {60, 60, 1}, true);
  Shotgun* g = gun(30, 7, 6);
  step();
  // Eight shots of 11 steps take 88 steps, or 1.76 s. Bullets are removed after 2 s, so many more
  // shots would lose the first bullets before they are counted.
  constexpr int kShots = 8;
  for (int shot = 0; shot < kShots; ++shot) {
    g->requestShot();
    // One step fires and ten bring the timer from 30 back to 0, so the next request is served at
    // once.
    step(11);
  }
  auto& hits = hitsOn(target);
  ASSERT_EQ(hits.size(), 6u * kShots) << "six bullets a shot";
  for (auto [damage, bloody] : hits) {
    EXPECT_EQ(damage, 7);
    EXPECT_TRUE(bloody) << "bullet hits are bloody";
  }
  std::vector<Bullet_AI*> bullets = bulletsIn(target);
  ASSERT_EQ(bullets.size(), 6u * kShots) << "each bullet sticks to what it hit";

  // Turning by whole degrees x (pitch) then y (yaw) moves the hole to
  // (d tan y, -d tan x / cos y): recover both angles from where each bullet sits.
  std::set<std::pair<int, int>> turns;
  // Both start outside the possible spread, so the first bullet replaces them.
  int minTurn = 99, maxTurn = -99;
  for (Bullet_AI* b : bullets) {
    hv::Vec3 p = b->transform().position();
    EXPECT_NEAR(p.z, kDist, 1e-3f);
    EXPECT_EQ(b->CurrentVictim.get(), target);
    float yaw = glm::degrees(std::atan(p.x / kDist));
    // Yaw has to be found first, because its cosine is needed to undo the division in the height.
    // With yaw 0 and a hole about 2.76 up, this gives a pitch of -4.
    float pitch = glm::degrees(std::atan(-p.y * std::cos(glm::radians(yaw)) / kDist));
    int iy = static_cast<int>(std::lround(yaw)), ix = static_cast<int>(std::lround(pitch));
    EXPECT_NEAR(yaw, iy, 0.01f) << "spread in whole degrees";
    EXPECT_NEAR(pitch, ix, 0.01f) << "spread in whole degrees";
    turns.insert({ix, iy});
    // Pitch and yaw are drawn from the same range, so they share one minimum and one maximum.
    minTurn = std::min({minTurn, ix, iy});
    maxTurn = std::max({maxTurn, ix, iy});
  }
  EXPECT_EQ(minTurn, -4);
  EXPECT_EQ(maxTurn, 3) << "4 itself is excluded";
  // Each angle has eight values, -4 to 3, which makes 64 possible pairs. One draw per shot could
  // give at most 8 different pairs here.
  EXPECT_GE(turns.size(), 30u) << "spread is drawn per bullet, not per shot";
}

TEST_F(Weapons, ABulletInAWallHurtsNobodyAndItsTracerEndsThere) {
  hv::SceneObject* wall = box({0, 0, 15}, {30, 30, 2}, false);
  // Directly behind the wall and able to take damage, so a bullet that passed through would leave
  // a hit in its log.
  hv::SceneObject* behind = box({0, 0, 25}, {30, 30, 2}, true);
  Shotgun* g = gun(30, 50, 1);
  step();
  g->requestShot();
  step();

  EXPECT_TRUE(hitsOn(behind).empty());
  std::vector<Bullet_AI*> bullets = bulletsIn(wall);
  ASSERT_EQ(bullets.size(), 1u);
  Bullet_AI* b = bullets[0];
  EXPECT_EQ(b->CurrentVictim.get(), wall);
  hv::Vec3 hole = b->transform().position();
  // The wall's centre is at 15 and it is 2 deep, so the near face is at 14.
  EXPECT_NEAR(hole.z, 14.f, 1e-3f) << "the bullet sits on the wall's face";
  EXPECT_EQ(b->transform().childCount(), 1u) << "the tracer left the bullet";

  // Searched for in the whole world, because the tracer is no longer among the bullet's children.
  // One bullet was fired, so there is one to find.
  auto* move = world.findObjectOfType<MoveToPoint>();
  ASSERT_NE(move, nullptr);
  hv::SceneObject* tracer = &move->sceneObject();
  EXPECT_EQ(tracer->transform().parent(), nullptr);
  EXPECT_TRUE(hv::math::approx(tracer->getComponent<MoveToPoint>()->ToTransform, hole));
  // Measured right after the shot, when the tracer must still be away from the hole; a distance of
  // 0 here would make the comparison below fail.
  float before = glm::length(tracer->transform().position() - hole);
  step(12);
  float after = glm::length(tracer->transform().position() - hole);
  EXPECT_LT(after, before * 0.01f) << "the tracer travels to the wall";

  // Together with the 12 steps above this is 112 steps, or 2.24 s, just past the bullet's
  // lifetime.
  step(100);
  EXPECT_TRUE(bulletsIn(wall).empty()) << "bullets are removed after 2 s";
}

// There is no box in this world. The tracer must still come loose from the bullet, but no hole
// exists to send it to, so ToTransform keeps the zero it started with.
TEST_F(Weapons, ABulletThatHitsNothingStillDropsItsTracer) {
  Shotgun* g = gun(30, 50, 1);
  step();
  g->requestShot();
  step();
  auto* move = world.findObjectOfType<MoveToPoint>();
  ASSERT_NE(move, nullptr);
  hv::SceneObject* tracer = &move->sceneObject();
  EXPECT_EQ(tracer->transform().parent(), nullptr);
  EXPECT_TRUE(hv::math::approx(tracer->getComponent<MoveToPoint>()->ToTransform, {0, 0, 0}))
      << "no hit: the tracer keeps its target";
}

TEST_F(Weapons, OnlyTheExactMarkerMeansFireStraight) {
  hv::SceneObject* ahead = box({0, 0, 20}, {6, 6, 1}, true);
  hv::SceneObject* aside = box({20, 0, 0}, {1, 6, 6}, true);
  // The third point lies close to the marker in value, so a loose comparison would take it for the
  // marker and fire ahead. Taken as a real point, it sends the bullet along the diagonal: at z
  // 19.5 it is also about 19.5 to the side and up, far outside both boxes.
  struct Case {
    hv::Vec3 shootTo;
    size_t aheadHits, asideHits;
  } cases[] = {
      {kNoAimPoint, 1, 0},                // the marker: along the muzzle
      {{20, 0, 0}, 0, 1},                 // aimed at the side target
      {{0.666f, 0.666f, 0.6661f}, 0, 0},  // a real point next to the marker: diagonal
  };
  // A ShootSpeed of 3 is gone after one step, so the two steps per case cover the shot and the
  // reload.
  Shotgun* g = gun(3, 1, 1);
  step();
  for (const Case& c : cases) {
    // The boxes are shared by the cases and their logs grow, so each case starts from empty lists.
    hitsOn(ahead).clear();
    hitsOn(aside).clear();
    g->ShotgunInst.ShootTo = c.shootTo;
    g->requestShot();
    step(2);
    SCOPED_TRACE(testing::Message() << "ShootTo " << c.shootTo.x << ", " << c.shootTo.y << ", "
                                    << c.shootTo.z);
    EXPECT_EQ(hitsOn(ahead).size(), c.aheadHits);
    EXPECT_EQ(hitsOn(aside).size(), c.asideHits);
    EXPECT_TRUE(hv::math::approx(g->ShotgunInst.ShootTo, c.shootTo)) << "the aim point is kept";
  }
}

TEST(WeaponsAmmo, FindPatronsRanges) {
  hv::Random::seed(9);
  struct Case {
    WhatWeaponType kind;
    // The upper end is not part of the range: a pistol gives 8 to 15, and {1, 2} leaves 1 as the
    // sole result.
    int lo, hiExcluded;
  } cases[] = {
      {WhatWeaponType::pistol, 8, 16},
      {WhatWeaponType::shotgun, 4, 8},
      {WhatWeaponType::automatic_rifle, 32, 64},
      {static_cast<WhatWeaponType>(3), 1, 2},
  };
  for (const Case& c : cases) {
    int lo = 1 << 20, hi = -1;
    // Enough draws to meet both ends of the widest range, 32 values, so the smallest and largest
    // results can be compared exactly.
    for (int i = 0; i < 2000; ++i) {
      int n = CheckWeapon::FindPatrons(c.kind);
      lo = std::min(lo, n);
      hi = std::max(hi, n);
    }
    EXPECT_EQ(lo, c.lo) << static_cast<int>(c.kind);
    EXPECT_EQ(hi, c.hiExcluded - 1) << static_cast<int>(c.kind);
  }
}

// The game's own gun templates: each is its kind, lies about as a gun, and fires
// its number of bullets from its muzzle emitter.
TEST_F(Weapons, GunTemplatesFireTheirOwnBullets) {
  struct Case {
    const char* path;
    WhatWeaponType kind;
    int bullets;
  } cases[] = {{"Weapons/Pistol", WhatWeaponType::pistol, 1},
               {"Weapons/Shotgun", WhatWeaponType::shotgun, 6},
               {"Weapons/Rifle", WhatWeaponType::automatic_rifle, 1}};
  // It reaches from -20 to 20 in x. The guns stand at -15, 0 and 15, and a spread of 4 degrees
  // adds about 2 over the 29.5 to its face, so shots from the outer guns still land on it.
  hv::SceneObject* target = box({0, 2, 30}, {40, 40, 1}, true);
  step();
  // Raised by 15 before each use, so the first gun stands at -15.
  float x = -30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const hv::SceneObject* tpl = world.templates().load(c.path);
    ASSERT_NE(tpl, nullptr);
    hv::SceneObject* g = world.instantiate(*tpl, {x += 15, 2, 0}, hv::math::identity());
    // Otherwise gravity would pull the gun down before it fires.
    g->getComponent<hv::Rigidbody>()->setKinematic(true);  // held still for the test
    EXPECT_EQ(g->tag(), "Weapon_interactive");
    ASSERT_NE(g->getComponent<CheckWeapon>(), nullptr);
    EXPECT_EQ(g->getComponent<CheckWeapon>()->WhatWeaponIs, c.kind);
    auto* s = g->getComponent<Shotgun>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->Particles.get(), nullptr) << "the muzzle emitter is set";
    EXPECT_EQ(s->Particles->sceneObject().name(), "Muzzle");
    EXPECT_GT(s->ShotgunInst.Damage, 0);
    EXPECT_EQ(s->ShotgunInst.BulletsPerFire, c.bullets);

    // The three guns share one target, so the hits of the gun before must go.
    hitsOn(target).clear();
    s->requestShot();
    step();
    EXPECT_EQ(hitsOn(target).size(), static_cast<size_t>(c.bullets))
        << "the gun's own collider lets its bullets out";
    for (auto [damage, bloody] : hitsOn(target)) EXPECT_EQ(damage, s->ShotgunInst.Damage);
    // Checked after a single step, before the timer has begun to fall.
    EXPECT_EQ(s->ShotgunInst.ReloadTimer, s->ShotgunInst.ShootSpeed);
    ASSERT_NE(g->getComponent<hv::Animator>(), nullptr);
    EXPECT_TRUE(g->getComponent<hv::Animator>()->getCurrentStateInfo(0).isName("Fire"))
        << "the shot sounds play";
  }
  // The tools are read straight from their templates; no instance is placed in the world.
  for (const char* tool : {"Tools/Medkit", "Tools/AmmoBox"}) {
    const hv::SceneObject* tpl = world.templates().load(tool);
    ASSERT_NE(tpl, nullptr) << tool;
    ASSERT_NE(tpl->getComponent<ImportantTools>(), nullptr) << tool;
    // Wrapping the name in a string_view compares the text; two plain char pointers would compare
    // addresses.
    EXPECT_EQ(tpl->getComponent<ImportantTools>()->ToolType, std::string_view(tool) == "Tools/Medkit"
                                                                 ? ImportantToolsList::Medkit
                                                                 : ImportantToolsList::AmmoBox);
  }
}

}  // namespace

HV_REGISTER_COMPONENT(ShotTarget);
