// The touch camera driven by scripted fingers: taps, pans, zooms, drags, interface
// touches, blocking windows, the saved creature and the desktop extras.
#include <cmath>

#include "camera_fixture.h"
#include "engine/core/transform.h"
#include "game/entities/nav_agent_ground_check.h"

namespace camera_test {
namespace {

using Halvane::SettedMode;
using hv::Vec2;
using hv::Vec3;

HV_REGISTER_COMPONENT(CamTestCreature);

constexpr Vec2 kGround{960, 200};  // a screen point whose ray meets the floor

TEST_F(CameraFixture, TapSpawnsTheChoiceOnLiftTwoUnitsOffTheSurface) {
  hv::LogCapture log;
  const Vec3 expected = floorPointUnder(kGround) + Vec3(0, 2, 0);

  hold({finger(kGround), finger(kGround)});
  EXPECT_EQ(cam->CameraMode, SettedMode::ObjectSpawn);
  EXPECT_TRUE(named("Crate").empty()) << "nothing spawns while the finger is down";

  play({});
  const auto crates = named("Crate");
  const auto puffs = named("SpawnPuff");
  ASSERT_EQ(crates.size(), 1u);
  ASSERT_EQ(puffs.size(), 1u);
  expectNear(crates[0]->transform().position(), expected);
  expectNear(puffs[0]->transform().position(), expected);
  expectNear(puffs[0]->transform().up(), {0, 1, 0});
  expectNear(puffs[0]->transform().forward(), {0, 0, 1});

  // Upright, turned by a whole number of degrees about y.
  const Vec3 f = crates[0]->transform().forward();
  expectNear(crates[0]->transform().up(), {0, 1, 0});
  float yaw = std::atan2(f.x, f.z) * 180.f / float(M_PI);
  if (yaw < 0) yaw += 360;
  EXPECT_NEAR(yaw, std::round(yaw), 2e-3f);
  EXPECT_GE(yaw, 0.f);
  EXPECT_LT(yaw, 360.f);

  EXPECT_TRUE(log.contains("Спавним объект 0"));
  expectNear(camObj->transform().position(), {0, 10, 0});
  EXPECT_EQ(cam->CameraMode, SettedMode::None);
}

TEST_F(CameraFixture, ASpawnStaysOnTheCameraSideOfTheTappedFaceClearOfIt) {
  // A ceiling whose underside is y = 20 and a wall whose front is z = 59.
  hv::SceneObject* ceiling = world.createObject("Ceiling");
  ceiling->transform().setPosition({0, 21, 100});
  ceiling->addComponent<hv::BoxCollider>()->size = {1000, 2, 400};
  hv::SceneObject* wall = world.createObject("Wall");
  wall->transform().setPosition({0, 10, 60});
  wall->addComponent<hv::BoxCollider>()->size = {1000, 40, 2};
  world.templates().registerSource("TestCam/Tall", R"({"format": 1, "object": {"name": "Tall",
    "components": [{"type": "CapsuleCollider", "radius": 1, "height": 8, "center": [0, 4, 0]}]}})");
  world.templates().registerSource("TestCam/Wide", R"({"format": 1, "object": {"name": "Wide",
    "components": [{"type": "BoxCollider", "size": [6, 1, 6]}]}})");
  step();

  struct Face {
    const char* name;
    Vec2 screen;
    Vec3 point;  // on the face
    Vec3 towardsCamera;
  } faces[] = {{"floor", kGround, {0, 0, 0}, {0, 1, 0}},
               {"ceiling", {960, 1000}, {0, 20, 0}, {0, -1, 0}},
               {"wall", {960, 540}, {0, 0, 59}, {0, 0, -1}}};
  for (const Face& f : faces)
    for (const char* what : {"Crate", "Tall", "Wide"}) {
      SCOPED_TRACE(std::string(what) + " on the " + f.name);
      lists->SelectedInstance = hv::TemplateRef(std::string("TestCam/") + what);
      play({finger(f.screen), finger(f.screen)});
      const auto spawned = named(what);
      ASSERT_EQ(spawned.size(), 1u);
      step();
      const Vec3 at = spawned[0]->transform().position();
      for (const hv::Collider* c : spawned[0]->getComponentsInChildren<hv::Collider>()) {
        const hv::Bounds b = c->bounds();
        float nearest = INFINITY;  // the bounds' corner nearest the face
        for (int i = 0; i < 8; ++i) {
          const Vec3 corner{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
          nearest = std::min(nearest, glm::dot(corner - f.point, f.towardsCamera));
        }
        EXPECT_GT(nearest, 0.f) << "reaches into the face";
      }
      // On the floor every one of these stands the usual two units up.
      if (f.towardsCamera.y > 0) {
        EXPECT_NEAR(at.y, 2.f, 1e-3f);
      }
      world.destroy(spawned[0]);
      for (auto* o : named("SpawnPuff")) world.destroy(o);
      step();
    }
}

// The front of a slab stands against the unseen shell (a pane on Ignore Raycast,
// which taps pass through): two units out from that face is inside the pane, and
// a copy made there is pushed out of the building and falls away.
TEST_F(CameraFixture, AFaceAgainstAnUnseenPaneSpawnsNothing) {
  hv::SceneObject* wall = world.createObject("Wall");
  wall->transform().setPosition({0, 10, 60});
  wall->addComponent<hv::BoxCollider>()->size = {1000, 40, 2};
  hv::SceneObject* pane = world.createObject("Pane");
  pane->setLayer(hv::Layers::nameToLayer("Ignore Raycast"));
  pane->transform().setPosition({0, 10, 57});
  pane->addComponent<hv::BoxCollider>()->size = {1000, 40, 4};
  step();
  hv::LogCapture log;
  play({finger({960, 540}), finger({960, 540})});
  EXPECT_TRUE(named("Crate").empty()) << "spawned inside the pane";
  EXPECT_TRUE(named("SpawnPuff").empty());
  EXPECT_TRUE(log.contains("No room to spawn inside Pane"));
  // With the pane gone the same tap places the crate in front of the wall.
  world.destroy(pane);
  step();
  play({finger({960, 540}), finger({960, 540})});
  EXPECT_EQ(named("Crate").size(), 1u);
}

// A tap on the lower side of something standing just above a thin floor: the spawn
// point along that face's normal lies under the floor, and what came out there
// would fall out of the bottom of the map.
TEST_F(CameraFixture, TheWayOutFromTheFaceTappedNeverPassesThroughTheMap) {
  hv::SceneObject* floor = world.createObject("Thin floor");
  floor->transform().setPosition({0, 9.1f, 60});
  floor->addComponent<hv::BoxCollider>()->size = {40, 0.2f, 20};
  hv::SceneObject* ball = world.createObject("Ball");
  ball->transform().setPosition({0, 10.6f, 60});
  ball->addComponent<hv::SphereCollider>()->radius = 1;
  ball->addComponent<hv::Rigidbody>()->isKinematic = true;
  step();
  hv::LogCapture log;
  play({finger({960, 540}), finger({960, 540})});
  EXPECT_TRUE(named("Crate").empty()) << "spawned under the floor";
  EXPECT_TRUE(log.contains("No room to spawn past Thin floor"));
  // Without the floor the same tap places the crate where the face points.
  world.destroy(floor);
  step();
  play({finger({960, 540}), finger({960, 540})});
  ASSERT_EQ(named("Crate").size(), 1u);
  EXPECT_LT(named("Crate")[0]->transform().position().y, 9.5f);
}

// Something lying on the floor, tapped low on its near side, faces the camera
// and the floor at once: out from that face far enough for a tall choice is
// under the floor, where it would be moved out downwards and fall away.
TEST_F(CameraFixture, AFaceWhoseWayOutGoesThroughTheFloorSpawnsNothing) {
  world.templates().registerSource("TestCam/Tall", R"({"format": 1, "object": {"name": "Tall",
    "components": [{"type": "CapsuleCollider", "radius": 1, "height": 8, "center": [0, 4, 0]}]}})");
  hv::SceneObject* lying = world.createObject("Lying");
  lying->transform().setPosition({0, 1, 20});
  lying->addComponent<hv::SphereCollider>()->radius = 1;
  lying->addComponent<hv::Rigidbody>()->setKinematic(true);
  step();
  lists->SelectedInstance = hv::TemplateRef("TestCam/Tall");
  hv::LogCapture log;
  // 45 degrees below the ball's middle, facing (0, -1, -1).
  const Vec2 low = screenOf({0, 1 - 0.7071f, 20 - 0.7071f});
  play({finger(low), finger(low)});
  EXPECT_TRUE(named("Tall").empty()) << "spawned under the floor";
  EXPECT_TRUE(log.contains("No room to spawn past Floor"));
}

TEST_F(CameraFixture, AFingerThatDriftsPansInsteadOfSpawning) {
  struct Case {
    const char* name;
    Vec2 drift;
    bool spawns;
  };
  const Case cases[] = {
      {"held still", {0, 0}, true},
      {"under a pixel", {0.6f, 0.6f}, true},
      {"one pixel", {1, 0}, false},
      {"far", {-150, 40}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto* o : named("Crate")) world.destroy(o);
    camObj->transform().setPosition({0, 10, 0});
    step();
    const Vec2 moved = kGround + c.drift;
    hold({finger(kGround), finger(moved), finger(moved), finger(moved)});
    EXPECT_EQ(cam->CameraMode, c.spawns ? SettedMode::ObjectSpawn : SettedMode::CameraMove);
    play({});
    EXPECT_EQ(named("Crate").size(), c.spawns ? 1u : 0u);
    if (!c.spawns) {
      EXPECT_NE(camObj->transform().position().x, 0.f) << "the camera panned";
    }
  }
}

TEST_F(CameraFixture, NoChoiceSpawnsNothingButStillLogs) {
  hv::LogCapture log;
  lists->SelectedInstance = {};
  play({finger(kGround), finger(kGround)});
  EXPECT_TRUE(named("Crate").empty());
  EXPECT_TRUE(named("SpawnPuff").empty());
  EXPECT_TRUE(log.contains("Спавним объект 0"));
}

TEST_F(CameraFixture, PanEasesTowardsTheDragAndStaysInBounds) {
  cam->minXdist = -3;
  cam->maxXdist = 3;
  cam->minYdist = 8;
  cam->maxYdist = 12;
  Path path{finger(kGround)};
  for (int i = 1; i <= 30; ++i) path.push_back(finger(kGround + Vec2(-20.f * i, -8.f * i)));
  Vec3 last = camObj->transform().position();
  hold({path[0], path[1], path[2]});
  const Vec3 early = camObj->transform().position();
  EXPECT_LT(early.x, last.x) << "dragging left moves the camera left";
  hold(Path(path.begin() + 3, path.end()));
  last = camObj->transform().position();
  EXPECT_FLOAT_EQ(last.x, -3);
  EXPECT_FLOAT_EQ(last.y, 8);
  EXPECT_FLOAT_EQ(last.z, 0) << "z never changes";
  play({path.back()});
  EXPECT_TRUE(named("Crate").empty());
}

TEST_F(CameraFixture, AFingerThatStartsOnTheSkyPans) {
  constexpr Vec2 kSky{960, 900};  // above the horizon: the ray meets nothing
  struct Case {
    const char* name;
    Vec2 step;  // per frame
    bool moves;
  } cases[] = {{"along the sky", {-20, 0}, true},
               {"down from the sky onto the floor", {-10, -30}, true},
               {"held still", {0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camObj->transform().setPosition({0, 10, 0});
    step();
    Path path{finger(kSky)};
    for (int i = 1; i <= 20; ++i) path.push_back(finger(kSky + c.step * float(i)));
    hold(path);
    EXPECT_EQ(cam->CameraMode, SettedMode::CameraMove);
    const Vec3 at = camObj->transform().position();
    if (c.moves)
      EXPECT_LT(at.x, -0.5f) << "dragging left moves the camera left";
    else
      expectNear(at, {0, 10, 0});
    play({path.back()});
    EXPECT_TRUE(named("Crate").empty());
  }
}

TEST_F(CameraFixture, TwoFingersZoomByTheirHorizontalSpreadOnly) {
  struct Case {
    const char* name;
    Vec2 from0, from1, to0, to1;
    float fov;
  };
  const Case cases[] = {
      {"200 to 400 apart", {860, 500}, {1060, 500}, {760, 500}, {1160, 500}, 47},
      {"spread wide stops at 30", {860, 500}, {1060, 500}, {100, 500}, {1800, 500}, 30},
      {"pinched together stops at 70.4", {660, 500}, {1260, 500}, {955, 500}, {965, 500}, 70.4f},
      {"vertical spread does nothing", {960, 400}, {960, 600}, {960, 100}, {960, 900}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->fieldOfView = 70;
    hold({{{0, c.from0}, {1, c.from1}}, {{0, c.to0}, {1, c.to1}}});
    EXPECT_EQ(cam->CameraMode, SettedMode::CameraZoom);
    EXPECT_NEAR(camera->fieldOfView, c.fov, 1e-3f);
    play({});
    EXPECT_NEAR(camera->fieldOfView, c.fov, 1e-3f) << "the zoom is kept after lifting";
    expectNear(camObj->transform().position(), {0, 10, 0});
  }
  EXPECT_TRUE(named("Crate").empty());
}

TEST_F(CameraFixture, TheFingerLeftAfterAZoomPansFromWhereItIs) {
  for (int lifted : {0, 1}) {
    SCOPED_TRACE(lifted == 0 ? "first finger lifts" : "second finger lifts");
    camObj->transform().setPosition({0, 10, 0});
    step();
    const int stays = 1 - lifted;
    const Vec2 start[2] = {{700, 300}, {1200, 300}};
    const Vec2 moved[2] = {{650, 330}, {1250, 330}};
    hold({{{0, start[0]}, {1, start[1]}}, {{0, moved[0]}, {1, moved[1]}}});
    const Vec3 beforeLift = camObj->transform().position();
    // One finger lifts; the other stays where the zoom left it.
    hold({{{stays, moved[stays]}}, {{stays, moved[stays]}}, {{stays, moved[stays]}}});
    EXPECT_EQ(cam->CameraMode, SettedMode::CameraMove);
    expectNear(camObj->transform().position(), beforeLift);
    hold({{{stays, moved[stays] + Vec2(200, 0)}}, {{stays, moved[stays] + Vec2(200, 0)}}});
    EXPECT_GT(camObj->transform().position().x, beforeLift.x + 0.1f);
    play({});
    EXPECT_TRUE(named("Crate").empty());
  }
}

TEST_F(CameraFixture, ASequenceBegunOnAButtonNeverMovesTheCamera) {
  hv::LogCapture log;
  button();
  const float fov = camera->fieldOfView;
  Path path{finger({100, 100})};
  for (int i = 1; i <= 20; ++i) path.push_back(finger({100.f + 60.f * i, 100.f + 10.f * i}));
  // The finger ends on a creature, which a sequence begun on the interface never saves.
  const hv::Ray r = camera->screenPointToRay(path.back()[0].position);
  const Vec3 chest = r.origin + r.direction * ((4 - r.origin.y) / r.direction.y);
  creature("Bystander", {chest.x, 0, chest.z});
  step();
  hold(path);
  EXPECT_EQ(cam->CameraMode, SettedMode::Awaiting);
  EXPECT_TRUE(cam->isUItouched);
  // A second finger joining does not turn it into a zoom either.
  hold({{{0, path.back()[0].position}, {1, {1700, 300}}}, {{0, path.back()[0].position}, {1, {1800, 300}}}});
  play({});
  expectNear(camObj->transform().position(), {0, 10, 0});
  EXPECT_FLOAT_EQ(camera->fieldOfView, fov);
  EXPECT_TRUE(named("Crate").empty());
  EXPECT_TRUE(log.contains("Палец задел UI"));
  EXPECT_FALSE(cam->isUItouched) << "cleared when the fingers lift";
  EXPECT_FALSE(cam->SavedGameObject);

  play({finger(kGround), finger(kGround)});
  EXPECT_EQ(named("Crate").size(), 1u) << "the next sequence on the world works";
}

// A dynamic box tagged "Interactable", hovering above the floor.
hv::SceneObject* crateProp(hv::World& world, const Vec3& pos) {
  hv::SceneObject* o = world.createObject("Prop");
  o->setTag("Interactable");
  o->setLayer(hv::Layers::nameToLayer("Props"));
  o->transform().setPosition(pos);
  o->addComponent<hv::BoxCollider>()->size = {3, 3, 3};
  auto* body = o->addComponent<hv::Rigidbody>();
  body->useGravity = false;
  return o;
}

TEST_F(CameraFixture, AnOpenWindowStopsEveryWorldGesture) {
  hv::SceneObject* prop = crateProp(world, {6, 3, 25});
  step();
  const Vec2 onProp = screenOf({6, 3, 25});
  struct Case {
    const char* name;
    Path path;
  };
  const Case cases[] = {
      {"tap", {finger(kGround), finger(kGround)}},
      {"pan", {finger(kGround), finger(kGround + Vec2(300, 0)), finger(kGround + Vec2(400, 0))}},
      {"zoom", {{{0, {860, 500}}, {1, {1060, 500}}}, {{0, {500, 500}}, {1, {1400, 500}}}}},
      {"drag", {finger(onProp), finger(onProp + Vec2(300, 0)), finger(onProp + Vec2(400, 0))}},
  };
  hv::SceneObject* panel = window("Window", Halvane::LockerMode::Default);
  step();
  ASSERT_TRUE(cam->isWindowOpened);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.path);
    expectNear(camObj->transform().position(), {0, 10, 0});
    EXPECT_FLOAT_EQ(camera->fieldOfView, 70);
    EXPECT_TRUE(named("Crate").empty());
    expectNear(prop->getComponent<hv::Rigidbody>()->velocity(), {0, 0, 0});
  }

  panel->setActive(false);
  EXPECT_FALSE(cam->isWindowOpened);
  play({finger(kGround), finger(kGround)});
  EXPECT_EQ(named("Crate").size(), 1u) << "spawning works again once the window closes";
}

TEST_F(CameraFixture, DraggingAPropPushesItTowardsTheFingerAndLiftsCreaturesOffTheNavMesh) {
  hv::SceneObject* prop = crateProp(world, {0, 3, 25});
  auto* ground = prop->addComponent<Halvane::NavAgentGroundCheck>();
  step();
  const Vec2 grab = screenOf({0, 3, 25});
  const Vec2 to = grab + Vec2(250, -60);
  hold({finger(grab)});
  EXPECT_EQ(cam->CameraMode, SettedMode::ObjectMove);
  expectNear(prop->getComponent<hv::Rigidbody>()->velocity(),
             {0, 0, 0});  // the drag starts on the second frame
  hold({finger(grab), finger(to)});
  EXPECT_EQ(cam->SelectedObject.get(), prop);
  // The drag ray sees only the floor: its point, 5 units up along the normal.
  const Vec3 target = floorPointUnder(to) + Vec3(0, 5, 0);
  expectNear(prop->getComponent<hv::Rigidbody>()->velocity(), (target - prop->transform().position()) * 5.f,
             1e-2f);
  EXPECT_GT(ground->_afterPuttedTimer, 0);
  play({});
  EXPECT_TRUE(named("Crate").empty());
  EXPECT_FALSE(cam->SelectedObject);
}

// Paused (time scale 0, no physics steps) the player's gestures still work: the
// pan and both zooms act frame by frame, and a dragged prop is carried towards
// the finger on real time, keeping its velocity for when the game runs again.
TEST_F(CameraFixture, PausedTheCameraPansAndZoomsAndPropsCanStillBeDragged) {
  hv::SceneObject* prop = crateProp(world, {0, 3, 25});
  step();
  hv::Time::setTimeScale(0);
  const uint64_t steps = world.time().physicsSteps;

  hold({finger(kGround), finger(kGround + Vec2(-200, 0)), finger(kGround + Vec2(-300, 0))});
  EXPECT_LT(camObj->transform().position().x, -0.1f) << "pans";
  play({});
  camObj->transform().setPosition({0, 10, 0});
  camera->fieldOfView = 70;
  hold({{{0, {860, 500}}, {1, {1060, 500}}}, {{0, {760, 500}}, {1, {1160, 500}}}});
  EXPECT_NEAR(camera->fieldOfView, 47, 1e-3f) << "pinches";
  play({});
  hv::Input::script({{{}, {}, {0, -1}, {}}});
  step();
  EXPECT_NEAR(camera->fieldOfView, 47 + 0.23f * 20, 1e-3f) << "the wheel zooms";
  camera->fieldOfView = 70;
  step();

  const Vec2 grab = screenOf({0, 3, 25});
  const Vec2 to = grab + Vec2(250, -60);
  const Vec3 target = floorPointUnder(to) + Vec3(0, 5, 0);
  Path drag{finger(grab)};
  for (int i = 0; i < 60; ++i) drag.push_back(finger(to));
  hold(drag);
  ASSERT_EQ(cam->SelectedObject.get(), prop);
  const Vec3 at = prop->transform().position();
  EXPECT_LT(glm::length(at - target), 0.05f * glm::length(Vec3(0, 3, 25) - target))
      << "a second of dragging brings it most of the way";
  EXPECT_EQ(prop->getComponent<hv::Rigidbody>()->position(), at) << "the body goes with the drawn prop";
  expectNear(prop->getComponent<hv::Rigidbody>()->velocity(), (target - at) * 5.f, 0.1f);
  EXPECT_EQ(world.time().physicsSteps, steps) << "nothing stepped meanwhile";
  play({});

  // Running again, the same drag moves it by physics, not by hand as well.
  hv::Time::setTimeScale(1);
  prop->getComponent<hv::Rigidbody>()->movePosition({0, 3, 25});
  prop->getComponent<hv::Rigidbody>()->setVelocity({0, 0, 0});
  step();
  hold({finger(grab), finger(to)});
  const Vec3 v = prop->getComponent<hv::Rigidbody>()->velocity();
  expectNear(prop->transform().position(), {0, 3, 25}, 1e-3f);
  EXPECT_GT(glm::length(v), 1.f) << "it was given its velocity";
}

TEST_F(CameraFixture, ADragWhoseObjectLostItsBodyWaitsForTheFingersToLift) {
  for (bool destroyWhole : {false, true}) {
    SCOPED_TRACE(destroyWhole ? "object destroyed" : "body removed");
    hv::SceneObject* prop = crateProp(world, {0, 3, 25});
    step();
    const Vec2 grab = screenOf({0, 3, 25});
    hold({finger(grab), finger(grab)});
    ASSERT_EQ(cam->CameraMode, SettedMode::ObjectMove);
    if (destroyWhole)
      world.destroy(prop);
    else
      world.destroy(prop->getComponent<hv::Rigidbody>());
    hold({finger(grab + Vec2(100, 0)), finger(grab + Vec2(200, 0))});
    EXPECT_EQ(cam->CameraMode, SettedMode::Awaiting);
    play({});
    expectNear(camObj->transform().position(), {0, 10, 0});
    EXPECT_TRUE(named("Crate").empty());
    if (!destroyWhole) world.destroy(prop);
  }
}

TEST_F(CameraFixture, TheFirstEntityTouchedStaysSavedUntilCleared) {
  hv::SceneObject* a = creature("A", {-8, 0, 30});
  hv::SceneObject* b = creature("B", {8, 0, 30});
  step();
  const Vec2 onA = screenOf({-8, 4, 30}), onB = screenOf({8, 4, 30});
  lists->SelectedInstance = {};  // taps spawn nothing in front of the entities
  play({finger(kGround), finger(kGround)});
  EXPECT_FALSE(cam->SavedGameObject) << "the floor is not alive";
  play({finger(onA), finger(onA)});
  EXPECT_EQ(Halvane::CamMove_v2::Saved(), a);
  play({finger(onB), finger(onB)});
  EXPECT_EQ(Halvane::CamMove_v2::Saved(), a) << "a second entity does not replace it";

  cam->ClearReservedObj();
  play({finger(onB), finger(onB)});
  EXPECT_EQ(Halvane::CamMove_v2::Saved(), b);
  world.destroy(b);
  step();
  EXPECT_EQ(Halvane::CamMove_v2::Saved(), nullptr);
  play({finger(onA), finger(onA)});
  EXPECT_EQ(Halvane::CamMove_v2::Saved(), a) << "a destroyed saved entity frees the slot";
}

TEST_F(CameraFixture, TheManualControlWindowMakesTheCameraFollowTheSavedCreature) {
  hv::LogCapture log;
  hv::SceneObject* walker = creature("Walker", {20, 4, 40});
  cam->SavedGameObject = walker;
  hv::SceneObject* other = window("Other", Halvane::LockerMode::Default, {0, 800});
  hv::SceneObject* manual = window("Manual", Halvane::LockerMode::Manual_movement);
  EXPECT_TRUE(cam->isManualMovement);
  EXPECT_TRUE(cam->isWindowOpened);
  EXPECT_TRUE(log.contains("SpawnBlocked"));

  // 3 % of the way each frame towards the point 5 units above it, z kept, seen in
  // the middle of what the two windows leave open: the screen below them, whose
  // middle is 140 pixels under the screen's (the camera looks along +z, 70 degrees
  // high, the walker 40 units ahead).
  const Vec3 start = camObj->transform().position();
  const float below = 40 * (140.f / 540.f) * std::tan(35.f * float(M_PI) / 180.f);
  const Vec3 goal{20, 9 + below, start.z};
  step(50);
  expectNear(camObj->transform().position(), goal + (start - goal) * std::pow(0.97f, 50.f), 1e-2f);
  step(400);
  const Vec2 seen = screenOf(walker->transform().position() + Vec3(0, 5, 0));
  EXPECT_NEAR(seen.x, 960, 1);
  EXPECT_NEAR(seen.y, 400, 1);

  manual->setActive(false);
  EXPECT_TRUE(log.contains("SpawnUnblocked"));
  EXPECT_FALSE(cam->isManualMovement);
  EXPECT_FALSE(cam->isWindowOpened) << "any guard closing clears the shared flag";
  const Vec3 stopped = camObj->transform().position();
  step(20);
  expectNear(camObj->transform().position(), stopped);

  // A plain window leaves following alone.
  other->setActive(false);
  cam->isManualMovement = true;
  other->setActive(true);
  EXPECT_TRUE(cam->isManualMovement);
  other->setActive(false);
  EXPECT_TRUE(cam->isManualMovement);
}

TEST_F(CameraFixture, TheWheelZoomsLikeSpreadingFingersBetweenGestures) {
  struct Case {
    const char* name;
    float notches;
    float fov;
  };
  const Case cases[] = {
      {"one notch in", 1, 70 - 0.23f * 20},
      {"one notch out stops at 70.4", -1, 70.4f},
      {"many notches stop at 30", 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->fieldOfView = 70;
    hv::Input::script({{{}, {}, {0, c.notches}, {}}});
    step();
    EXPECT_NEAR(camera->fieldOfView, c.fov, 1e-3f);
  }

  // Not over the interface (the scripted mouse rests at the bottom-left corner),
  // not through a window.
  camera->fieldOfView = 70;
  hv::SceneObject& overPointer = button()->sceneObject();
  hv::Input::script({{{}, {}, {0, 1}, {}}});
  step();
  EXPECT_FLOAT_EQ(camera->fieldOfView, 70);
  overPointer.setActive(false);
  window("Window", Halvane::LockerMode::Default);
  hv::Input::script({{{}, {}, {0, 1}, {}}});
  step();
  EXPECT_FLOAT_EQ(camera->fieldOfView, 70);
}

TEST_F(CameraFixture, EscapeClosesTheWindowOnTop) {
  hv::SceneObject* below = window("Below", Halvane::LockerMode::Default, {0, 800});
  hv::SceneObject* above = window("Above", Halvane::LockerMode::Manual_movement, {100, 850});
  step();
  auto press = [&] {
    hv::Input::script({{{}, {"escape"}, {}, {}}, {}});
    step(2);
  };
  press();
  EXPECT_FALSE(above->activeSelf());
  EXPECT_TRUE(below->activeSelf());
  EXPECT_FALSE(cam->isWindowOpened);
  EXPECT_FALSE(cam->isManualMovement);
  below->setActive(false);
  below->setActive(true);
  press();
  EXPECT_FALSE(below->activeSelf());
  press();  // nothing open: nothing happens
  EXPECT_FALSE(above->activeSelf());
  EXPECT_FALSE(below->activeSelf());
}

TEST_F(CameraFixture, TheAccelerometerTiltsTheCamera) {
  hv::Input::script({{{}, {}, {}, {1, 2, 0}}});
  step();
  const Vec3 e = camObj->transform().eulerAngles();
  EXPECT_NEAR(e.x, 8, 1e-3f);
  EXPECT_NEAR(e.y, 4, 1e-3f);
  EXPECT_NEAR(e.z, 0, 1e-3f);
}

TEST_F(CameraFixture, TheDarkScreenKeepsTheFaderColour) {
  hv::SceneObject& fader = element("Fader", nullptr, {0, 0}, {10, 10})->sceneObject();
  auto* img = fader.addComponent<hv::ui::Image>();
  img->color = {0.2f, 0.3f, 0.4f, 0};
  cam->faderImg = img;
  cam->SetDarkScreen();
  EXPECT_FLOAT_EQ(img->color.a, 1);
  EXPECT_FLOAT_EQ(img->color.r, 0.2f);
  EXPECT_FLOAT_EQ(img->color.b, 0.4f);
}

}  // namespace
}  // namespace camera_test
