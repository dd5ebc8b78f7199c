// The saved creature's marker: the ring at its feet that follows it, the arrow at
// the edge of the open view towards it when it is off screen, and the find button
// shown while something is saved.
#include "game/hud/saved_marker.h"

#include <cmath>

#include "engine/core/transform.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/open_area.h"
#include "game/camera/camera_fixture.h"

namespace camera_test {
HV_REGISTER_COMPONENT(CamTestCreature);

namespace {

using Halvane::SavedMarker;
using hv::Vec2;
using hv::Vec3;

struct Marker : CameraFixture {
  SavedMarker* marker = nullptr;
  hv::ui::RectTransform* arrow = nullptr;
  hv::SceneObject* find = nullptr;

  Marker() {
    hv::ui::RectTransform* hints = element("Hints", nullptr, {0, 0}, {0, 0});
    hints->anchorMax = {1, 1};
    arrow = element("Arrow", &hints->sceneObject(), {0, 0}, {72, 72});
    arrow->pivot = {0.5f, 0.5f};
    arrow->sceneObject().addComponent<hv::ui::Image>()->raycastTarget = false;
    find = &element("Find", nullptr, {0, 900}, {76, 76})->sceneObject();
    find->addComponent<hv::ui::Image>();
    marker = canvasObj->addComponent<SavedMarker>();
    marker->arrow = arrow;
    marker->findButton = find;
    step();
  }
  Vec2 arrowCentre() const { return arrow->localToScreen().apply(arrow->rect().center()); }
  // Which way the arrow, drawn pointing up, points on the screen.
  Vec2 arrowPoints() const {
    const float a = arrow->transform().localEulerAngles().z * float(M_PI) / 180.f;
    return {-std::sin(a), std::cos(a)};
  }
  // A panel catching touches over the left third of the screen.
  void leftPanel() {
    element("Panel", nullptr, {0, 0}, {640, 1080})->sceneObject().addComponent<hv::ui::Image>();
  }
};

TEST_F(Marker, TheRingLiesAtTheSavedCreaturesFeetFollowsItAndGoesWhenItIsForgotten) {
  ASSERT_NE(marker->ring(), nullptr);
  EXPECT_FALSE(marker->ring()->activeSelf()) << "nothing saved";
  EXPECT_FALSE(find->activeSelf());
  std::vector<hv::MeshRenderer*> drawn = marker->ring()->getComponentsInChildren<hv::MeshRenderer>(true);
  EXPECT_GE(drawn.size(), 2u) << "the renderer draws it: a band and what sets it off the floor";

  hv::SceneObject* walker = creature("Walker", {5, 0, 40});  // collider from y 0 to 8, 2 wide
  cam->SavedGameObject = walker;
  step();
  ASSERT_TRUE(marker->ring()->activeSelf());
  EXPECT_TRUE(find->activeSelf());
  expectNear(marker->ring()->transform().position(), {5, SavedMarker::kRingLift, 40});
  EXPECT_NEAR(marker->ring()->transform().lossyScale().x, 1 * SavedMarker::kRingSpread, 1e-3f);

  walker->transform().setPosition({-3, 2, 50});
  step();
  expectNear(marker->ring()->transform().position(), {-3, 2 + SavedMarker::kRingLift, 50});

  cam->ClearReservedObj();
  step();
  EXPECT_FALSE(marker->ring()->activeSelf());
  EXPECT_FALSE(find->activeSelf());

  cam->SavedGameObject = walker;
  step();
  EXPECT_TRUE(marker->ring()->activeSelf());
  world.destroy(walker);
  step();
  EXPECT_FALSE(marker->ring()->activeSelf()) << "a creature gone is forgotten, and so is its ring";
  EXPECT_FALSE(find->activeSelf());
}

TEST_F(Marker, AnArrowAtTheEdgePointsToACreatureOffScreen) {
  struct Case {
    const char* name;
    Vec3 at;
    Vec2 points;  // roughly
  };
  const Case cases[] = {
      {"left", {-90, 0, 40}, {-1, 0}},
      {"right", {90, 0, 40}, {1, 0}},
      {"above", {0, 80, 40}, {0, 1}},
      {"below", {0, -70, 40}, {0, -1}},
      {"behind, to the left", {-20, 6, -30}, {-1, 0}},
  };
  const float inset = 36 + SavedMarker::kArrowGap;  // half the arrow and the gap
  hv::SceneObject* walker = creature("Walker", {0, 0, 40});
  cam->SavedGameObject = walker;
  step();
  EXPECT_FALSE(arrow->sceneObject().activeSelf()) << "in view: no arrow";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    walker->transform().setPosition(c.at);
    step();
    ASSERT_TRUE(arrow->sceneObject().activeSelf());
    EXPECT_GT(glm::dot(arrowPoints(), c.points), 0.9f);
    // On the edge of the open view (the find button takes a strip on the left)
    // that it points to, kept in by the inset.
    const hv::ui::Rect open = hv::OpenArea::of(world.service<hv::UiSystem>());
    const Vec2 lo = open.min + Vec2(inset), hi = open.max() - Vec2(inset);
    const Vec2 p = arrowCentre();
    EXPECT_GE(p.x, lo.x - 0.5f);
    EXPECT_LE(p.x, hi.x + 0.5f);
    EXPECT_GE(p.y, lo.y - 0.5f);
    EXPECT_LE(p.y, hi.y + 0.5f);
    if (c.points.x < 0) EXPECT_NEAR(p.x, lo.x, 0.5f);
    if (c.points.x > 0) EXPECT_NEAR(p.x, hi.x, 0.5f);
    if (c.points.y > 0) EXPECT_NEAR(p.y, hi.y, 0.5f);
    if (c.points.y < 0) EXPECT_NEAR(p.y, lo.y, 0.5f);
  }

  // Off to the left with a panel over the left third: the arrow stays clear of it.
  leftPanel();
  walker->transform().setPosition({-90, 0, 40});
  step();
  ASSERT_TRUE(arrow->sceneObject().activeSelf());
  EXPECT_NEAR(arrowCentre().x, 640 + inset, 0.5f);

  cam->ClearReservedObj();
  step();
  EXPECT_FALSE(arrow->sceneObject().activeSelf()) << "nothing saved: no arrow";
}

TEST_F(Marker, FindBringsAnOffScreenCreatureIntoTheOpenView) {
  leftPanel();
  hv::SceneObject* walker = creature("Walker", {-70, 0, 40});
  cam->SavedGameObject = walker;
  step();
  ASSERT_TRUE(arrow->sceneObject().activeSelf());
  cam->FindSaved();  // what the find button calls
  step(40);
  EXPECT_FALSE(arrow->sceneObject().activeSelf());
  const Vec3 s = camera->worldToScreenPoint(walker->transform().position());
  EXPECT_GT(s.z, 0);
  EXPECT_GT(s.x, 640);
  EXPECT_LT(s.x, 1920);
  EXPECT_GT(s.y, 0);
  EXPECT_LT(s.y, 1080);
}

}  // namespace
}  // namespace camera_test
