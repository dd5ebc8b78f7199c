// Drawing dynamic bodies between physics steps: what the renderer sees, and what
// game code and the simulation see.
#include <cmath>
#include <vector>

#include "engine/core/engine_system.h"
#include "physics_fixture.h"

namespace {

using hv::Rigidbody;
using hv::RigidbodyInterpolation;
using hv::Vec3;
using physics_test::PhysicsFixture;

// Records a transform's x where the renderer would read it.
struct DrawProbe : hv::EngineSystem {
  int order() const override { return 100; }  // the renderer's place
  hv::Transform* watched = nullptr;
  std::vector<float> xs;
  void render() override { xs.push_back(watched->position().x); }
};

// Records its object's x in every update hook.
class UpdateProbe : public hv::Component {
 public:
  std::vector<float> xs;
  void update() override { xs.push_back(transform().position().x); }
};

struct Interpolation : PhysicsFixture {
  DrawProbe draw;
  void TearDown() override { world.removeSystem(&draw); }

  // A body gliding along +x at 10 units/s (0.2 per step), nothing in its way.
  Rigidbody* glider(RigidbodyInterpolation mode) {
    hv::SceneObject* o = object("glider", {0, 0, 0});
    auto* rb = o->addComponent<Rigidbody>();
    rb->useGravity = false;
    rb->interpolation = mode;
    rb->setVelocity({10, 0, 0});
    o->addComponent<hv::SphereCollider>();
    draw.watched = &o->transform();
    world.addSystem(&draw);
    return rb;
  }
};

// Frames of 30 ms: after frame k the physics has taken n = 30k / 20 steps and
// the clock is a = (30k mod 20) / 20 of a step past the last one.
TEST_F(Interpolation, TheRendererSeesTheDrawnPoseWhileTheSimulationStaysExact) {
  struct Case {
    RigidbodyInterpolation mode;
    float stepsBehind;  // drawn x = 0.2 * (n + a - stepsBehind), or the last step's x
    bool moves;         // false: the last step's pose as it is
  };
  const Case cases[] = {
      {RigidbodyInterpolation::None, 0, false},
      {RigidbodyInterpolation::Interpolate, 1, true},
      {RigidbodyInterpolation::Extrapolate, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    draw.xs.clear();
    Rigidbody* rb = glider(c.mode);
    auto* updates = rb->sceneObject().addComponent<UpdateProbe>();
    for (int k = 1; k <= 8; ++k) world.frame(30'000'000);
    ASSERT_EQ(draw.xs.size(), 8u);
    ASSERT_EQ(updates->xs.size(), 8u);
    for (int k = 1; k <= 8; ++k) {
      SCOPED_TRACE(k);
      int n = 30 * k / 20;
      float a = static_cast<float>(30 * k % 20) / 20;
      float exact = 0.2f * static_cast<float>(n);
      float drawn = c.moves ? 0.2f * (static_cast<float>(n) + a - c.stepsBehind) : exact;
      EXPECT_NEAR(draw.xs[static_cast<size_t>(k - 1)], drawn, 1e-4f);
      // Game code sees the simulated pose, never the drawn one.
      EXPECT_NEAR(updates->xs[static_cast<size_t>(k - 1)], exact, 1e-4f);
    }
    EXPECT_NEAR(rb->position().x, 0.2f * 12, 1e-4f);  // 8 frames, 12 steps
    world.removeSystem(&draw);
    world.destroy(&rb->sceneObject());
    world.frame(0);
  }
}

// A body moved by hand is drawn where it was put, not swept across from its old place.
TEST_F(Interpolation, ATeleportedBodyIsNotDrawnInBetween) {
  Rigidbody* rb = glider(RigidbodyInterpolation::Interpolate);
  for (int k = 0; k < 4; ++k) world.frame(30'000'000);
  rb->transform().setPosition({100, 0, 0});
  world.frame(30'000'000);
  EXPECT_GE(draw.xs.back(), 100.f);
  EXPECT_LE(draw.xs.back(), 100.2f + 1e-4f);
  world.frame(30'000'000);
  EXPECT_GE(draw.xs.back(), 100.f);
  EXPECT_LE(draw.xs.back(), 100.4f + 1e-4f);
}

}  // namespace
