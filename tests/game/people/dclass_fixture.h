/*
 * Builds small scenes for testing people, from JSON and controllers held in memory. The fixture's
 * constructor seeds the random numbers and registers the base templates; person() then derives a
 * template per call, instantiates it and quiets the result, so that a test turns on just the
 * behaviour it is after. Time passes only through step(). The tests that need walking therefore
 * lay the floor and place people first, step twice, and set the fields under test after that. The
 * numbers in the templates, such as the pistol's damage and rate, are the ones the tests calculate
 * with.
 */
#pragma once
// A World on the virtual clock (one 20 ms frame is one physics step) with a
// walkable floor, small person, gun, bullet and door templates, and helpers to
// place people and pick-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/danger_checker.h"
#include "game/entities/interesting_objects.h"
#include "game/people/bullet_ai.h"
#include "game/people/check_weapon.h"
#include "game/people/dclass.h"
#include "game/people/important_tools.h"
#include "game/people/shotgun.h"

namespace people_test {

// Tests address layers by index and states by name, so the order matters: layer 0 is Base and
// layer 1 is Hurt, whose weight starts at 0. The scared state is the one with the "scared" tag,
// does not loop and has a transition back to Idle. "AmSet" starts at 11, the lowest value the idle
// variant test accepts.
inline constexpr const char* kPersonController = R"({"format": 1,
  "parameters": [{"name": "ifRunning", "type": "bool"}, {"name": "IfScared", "type": "bool"},
                 {"name": "AmSet", "type": "int", "default": 11}],
  "layers": [
    {"name": "Base", "defaultState": "Idle", "states": [
      {"name": "Idle", "length": 1},
      {"name": "IfScaredState", "tag": "scared", "length": 0.5, "loop": false},
      {"name": "DclassBones|MAttack", "length": 0.4, "loop": false},
      {"name": "DclassBones|Fire_pistol", "length": 0.5, "loop": false},
      {"name": "DclassBones|Shotgun_Shoot", "length": 4.5, "loop": false},
      {"name": "DclassBones|Fire_rifle", "length": 0.5, "loop": false},
      {"name": "stanned", "length": 1}],
     "transitions": [{"from": "IfScaredState", "to": "Idle", "exitTime": 1}]},
    {"name": "Hurt", "weight": 0, "states": [{"name": "Empty", "length": 1},
                                             {"name": "Xhurt", "length": 1, "loop": false}]},
    {"name": "Walking", "weight": 0, "states": [{"name": "walking", "length": 1}]}]})";

// No transition links the two states, so a test tells an opened door by the "Timer" value and not
// by the state.
inline constexpr const char* kDoorController = R"({"format": 1,
  "parameters": [{"name": "Timer", "type": "int"}],
  "layers": [{"states": [{"name": "Closed"}, {"name": "Open"}]}]})";

// A person without looks; kinds and guns are set per test by a derived template.
inline constexpr const char* kPerson = R"({"format": 1, "object": {"name": "TestPerson", "layer": "Creatures",
  "components": [
    {"type": "CapsuleCollider", "radius": 1, "height": 8, "center": [0, 4, 0]},
    {"type": "NavAgent", "speed": 16, "stoppingDistance": 1},
    {"type": "Animator"},
    {"type": "Dclass", "damage": 15, "HandWeaponSlot": "Hand", "Spina": "Back"}],
  "children": [{"name": "Hand", "position": [0, 5, 1.6]}, {"name": "Back", "position": [0, 5, -1.2]}]}})";

inline constexpr const char* kBullet = R"({"format": 1, "object": {"name": "TestBullet",
  "components": [{"type": "Bullet_AI"}],
  "children": [{"name": "Slug"}, {"name": "Tracer", "components": [{"type": "MoveToPoint", "Speed": 0.5}]}]}})";

// Tests rely on these values: 30 steps between shots, 40 damage a hit and one bullet a round. The
// box is 0.6 high and raised by 0.3, so a pistol placed at floor height rests on the floor. The
// bullet is named by path and must be registered under exactly that path.
inline constexpr const char* kPistol =
    R"({"format": 1, "object": {"name": "TestPistol", "tag": "Weapon_interactive",
  "components": [
    {"type": "BoxCollider", "size": [0.6, 0.6, 1.6], "center": [0, 0.3, 0]},
    {"type": "Shotgun", "ShotgunInst": {"ShootSpeed": 30, "Damage": 40, "BulletsPerFire": 1,
                                        "BulletInstance": "TestPeople/Bullet"}},
    {"type": "CheckWeapon", "WhatWeaponIs": "pistol"}]}})";

struct PeopleFixture : ::testing::Test {
  hv::World world;

  // The set-up is in the constructor rather than in SetUp(), so a derived fixture can override
  // SetUp() without calling the base and still use person() at once. The fixed seed repeats the
  // same draws on every run.
  PeopleFixture() {
    hv::Random::seed(11);
    hv::AnimatorController::registerSource("TestPeople/Person", kPersonController);
    hv::AnimatorController::registerSource("TestPeople/Door", kDoorController);
    world.templates().registerSource("TestPeople/Person", kPerson);
    world.templates().registerSource("TestPeople/Bullet", kBullet);
    world.templates().registerSource("TestPeople/Pistol", kPistol);
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
  void floor(float size = 200, const hv::Vec3& center = {0, 0, 0}) {
    hv::SceneObject* f = world.createObject("Floor");
    // The slab is one unit thick and lowered by half of that, which puts its top at the height of
    // `center`. The default size reaches 100 to each side.
    f->transform().setPosition(center + hv::Vec3(0, -0.5f, 0));
    f->setLayer(hv::Layers::nameToLayer("Walls"));
    f->addComponent<hv::MeshCollider>()->size = {size, 1, size};
  }
  // A person of `kind`; `dclassFields` is extra JSON for its Dclass component
  // (without braces), e.g. R"("Weapon": "TestPeople/Pistol")".
  Halvane::Dclass* person(const hv::Vec3& pos, const std::string& kind,
                          const std::string& dclassFields = "") {
    // The serial number gives each person a template path of its own, so kinds and fields given
    // for one do not reach another. The extra fields follow "ManType" in the same object; the
    // comma is added only when there are any, to keep the JSON valid.
    const std::string path = "TestPeople/Person_" + std::to_string(serial_++);
    world.templates().registerSource(
        path,
        R"({"format": 1, "base": "TestPeople/Person", "object": {"components": [{"type": "Dclass", "ManType": ")" +
            kind + "\"" + (dclassFields.empty() ? "" : ", " + dclassFields) + "}]}}");
    hv::SceneObject* o = hv::instantiate(hv::TemplateRef(path), pos, hv::Quat(1, 0, 0, 0));
    if (!o) return nullptr;
    Halvane::Dclass* d = o->getComponent<Halvane::Dclass>();
    // In-memory controllers are not files, so templates cannot name them.
    o->getComponent<hv::Animator>()->controller.path = "TestPeople/Person";
    // Still and without thinking, unless a test wants otherwise.
    d->DClassConfigs.thinkingTimer = 30000;
    // Below 35, the lowest wish to walk at which the walking test expects a person to set off.
    d->DClassConfigs.walking = 0;
    return d;
  }
  hv::SceneObject* tool(const hv::Vec3& pos, Halvane::ImportantToolsList kind) {
    hv::SceneObject* o =
        world.createObject(kind == Halvane::ImportantToolsList::Medkit ? "Medkit" : "AmmoBox");
    o->transform().setPosition(pos);
    auto* c = o->addComponent<hv::BoxCollider>();
    c->size = {1.5f, 1, 1.5f};
    // Raises the box by half its height, so its underside lies at `pos`.
    c->center = {0, 0.5f, 0};
    o->addComponent<Halvane::ImportantTools>()->ToolType = kind;
    return o;
  }
  hv::SceneObject* lyingPistol(const hv::Vec3& pos) {
    return hv::instantiate(hv::TemplateRef("TestPeople/Pistol"), pos, hv::Quat(1, 0, 0, 0));
  }

 private:
  // Each test gets a new fixture, so the numbering starts at 0 again together with a new world.
  int serial_ = 0;
};

// Leaves out the height, since a body may stand slightly above or below the point it was given:
// (3, 9, 4) is 5 from the origin.
inline float flatDistance(const hv::Vec3& a, const hv::Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace people_test
