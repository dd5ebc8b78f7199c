#pragma once
// A small gameplay view built in code: a floor whose top is y = 0, the touch camera
// 10 units up looking along +z, a catalogue with a crate chosen, an interface
// canvas, and helpers to play scripted fingers frame by frame. Settings live in a
// store of the test's own, with the pan glide off (a test that wants it sets it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/settings_store.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/camera/cam_move_v2.h"
#include "game/camera/cam_v2_spawn_locker.h"
#include "game/catalogue/spawn_lists.h"
#include "game/entities/alive_form.h"
#include "support/temp_dir.h"

namespace camera_test {

// A living thing as the camera sees one: a record and a passport.
class CamTestCreature : public hv::Component, public Halvane::IAliveForm, public Halvane::IPassportData {
  HV_CLASS(CamTestCreature, hv::Component)
 public:
  Halvane::Man form;
  void onCreate() override { form.IncludedObjects.parentGameObject = &sceneObject(); }
  Halvane::IAliveConfigs* GetField() override { return &form; }
  float heigh() const override { return 7; }
  std::string dName() const override { return "Test"; }
  std::string dSurname() const override { return "Subject"; }
  int16_t dAges() const override { return 30; }
  static void reflect(hv::ClassBuilder<CamTestCreature>&) {}
};

inline constexpr const char* kCrate = R"({"format": 1, "object": {"name": "Crate",
  "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}})";
inline constexpr const char* kEffect = R"({"format": 1, "object": {"name": "SpawnPuff"}})";

using Path = std::vector<std::vector<hv::ScriptedTouch>>;  // fingers down, frame by frame

struct CameraFixture : ::testing::Test {
  hvtest::TempDir settingsDir;
  hv::World world;
  hv::SceneObject* camObj = nullptr;
  hv::Camera* camera = nullptr;
  Halvane::CamMove_v2* cam = nullptr;
  Halvane::SPAWN_lists* lists = nullptr;
  hv::SceneObject* canvasObj = nullptr;

  CameraFixture() {
    hv::SettingsStore::resetInstance(settingsDir / "settings.json");
    hv::SettingsStore::instance().setInt("PanGlide", 0);
    hv::Random::seed(5);
    world.service<hv::UiSystem>().setScreenSize({1920, 1080});
    world.templates().registerSource("TestCam/Crate", kCrate);
    world.templates().registerSource("TestCam/Effect", kEffect);

    hv::SceneObject* floor = world.createObject("Floor");
    floor->setLayer(hv::Layers::nameToLayer("Floor"));
    floor->transform().setPosition({0, -1, 100});
    floor->addComponent<hv::BoxCollider>()->size = {1000, 2, 400};

    camObj = world.createObject("Camera");
    camObj->setTag("MainCamera");
    camObj->transform().setPosition({0, 10, 0});
    camera = camObj->addComponent<hv::Camera>();
    cam = camObj->addComponent<Halvane::CamMove_v2>();
    cam->SpawningEffect = hv::TemplateRef("TestCam/Effect");
    cam->layersToIgnore = hv::Physics::layerMask({"Floor"});

    lists = world.createObject("Catalogue")->addComponent<Halvane::SPAWN_lists>();
    lists->SelectedInstance = hv::TemplateRef("TestCam/Crate");

    canvasObj = world.createObject("Canvas");
    canvasObj->addComponent<hv::ui::Canvas>();
    step();  // the controller's first frame
  }
  ~CameraFixture() override { hv::SettingsStore::resetInstance({}); }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
  // Plays the frames of a path, then one more frame per finger still down so every
  // finger has lifted and the sequence is over.
  void play(const Path& path) {
    std::vector<hv::ScriptedFrame> frames;
    for (const auto& fingers : path) frames.push_back({fingers, {}, {}, {}});
    frames.push_back({});
    frames.push_back({});
    hv::Input::script(frames);
    step(static_cast<int>(frames.size()));
  }
  // Plays frames and stops right after the last one, fingers still down.
  void hold(const Path& path) {
    std::vector<hv::ScriptedFrame> frames;
    for (const auto& fingers : path) frames.push_back({fingers, {}, {}, {}});
    hv::Input::script(frames);
    step(static_cast<int>(frames.size()));
  }
  static std::vector<hv::ScriptedTouch> finger(hv::Vec2 p) { return {{0, p}}; }

  // Where the main camera's ray through a screen point meets the floor's top.
  hv::Vec3 floorPointUnder(hv::Vec2 screen) const {
    const hv::Ray r = camera->screenPointToRay(screen);
    return r.origin + r.direction * (-r.origin.y / r.direction.y);
  }
  hv::Vec2 screenOf(const hv::Vec3& world) const {
    const hv::Vec3 s = camera->worldToScreenPoint(world);
    return {s.x, s.y};
  }

  std::vector<hv::SceneObject*> named(const std::string& name) const {
    std::vector<hv::SceneObject*> out;
    world.forEachLiveObject([&](hv::SceneObject& o) {
      if (o.name() == name) out.push_back(&o);
    });
    return out;
  }

  // A living thing standing at pos, with its collider on itself.
  hv::SceneObject* creature(const std::string& name, const hv::Vec3& pos) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setPosition(pos);
    auto* c = o->addComponent<hv::CapsuleCollider>();
    c->radius = 1;
    c->height = 8;
    c->center = {0, 4, 0};
    o->addComponent<CamTestCreature>();
    return o;
  }

  hv::ui::RectTransform* element(const std::string& name, hv::SceneObject* parent, hv::Vec2 pos,
                                 hv::Vec2 size) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setParent(&(parent ? parent : canvasObj)->transform(), false);
    auto* r = o->addComponent<hv::ui::RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
  }
  // A button covering the screen's bottom-left 300 x 200 pixels.
  hv::ui::Button* button() {
    hv::SceneObject& o = element("Button", nullptr, {0, 0}, {300, 200})->sceneObject();
    o.addComponent<hv::ui::Image>();
    return o.addComponent<hv::ui::Button>();
  }
  // A window with a guard, open at once.
  hv::SceneObject* window(const std::string& name, Halvane::LockerMode mode, hv::Vec2 pos = {1500, 800}) {
    hv::SceneObject& o = element(name, nullptr, pos, {300, 200})->sceneObject();
    o.addComponent<hv::ui::Image>();
    o.setActive(false);  // the mode must be set before the guard is first enabled
    o.addComponent<Halvane::CamV2SpawnLocker>()->lockerMode = mode;
    o.setActive(true);
    return &o;
  }
};

inline void expectNear(const hv::Vec3& a, const hv::Vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace camera_test
