// The layer-versus-layer collision table: reading it from the layer config, and
// what it lets through in the simulation.
#include "engine/physics/internal/layer_collisions.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "physics_fixture.h"

namespace {

using hv::Layers;
using hv::Physics;
using hv::Rigidbody;
using hv::Vec3;
using physics_test::PhysicsFixture;

using Pairs = std::vector<std::pair<const char*, const char*>>;

TEST(LayerCollisionConfig, ReadsIgnoredPairsBothWaysAndSkipsBadEntries) {
  struct Case {
    const char* name;
    const char* json;
    Pairs ignored;
    size_t errors;
  };
  const Case cases[] = {
      {"no table", R"({"format": 1, "layers": {}})", {}, 0},
      {"empty table", R"({"ignoreCollisions": []})", {}, 0},
      {"two pairs, one a layer with itself",
       R"({"ignoreCollisions": [["Creatures", "Props"], ["Ragdoll", "Ragdoll"]]})",
       {{"Creatures", "Props"}, {"Ragdoll", "Ragdoll"}},
       0},
      {"bad entries skipped, good one kept",
       R"({"ignoreCollisions": [["Creatures", "Nowhere"], ["Props"], 5, ["Walls", "Items"]]})",
       {{"Walls", "Items"}},
       3},
      {"not a list", R"({"ignoreCollisions": {"Creatures": "Props"}})", {}, 1},
      {"broken file", R"({"ignoreCollisions": [)", {}, 1},
  };
  const char* layers[] = {"Default", "Creatures", "Props", "Walls", "Ragdoll", "Items", "Floor"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::LogCapture log;
    auto masks = hv::physics_detail::parseLayerCollisions(c.json, "layers.json");
    EXPECT_EQ(log.errors().size(), c.errors);
    for (const char* a : layers)
      for (const char* b : layers) {
        bool listed = false;
        for (auto& [x, y] : c.ignored)
          listed |=
              (std::string(x) == a && std::string(y) == b) || (std::string(x) == b && std::string(y) == a);
        int la = Layers::nameToLayer(a), lb = Layers::nameToLayer(b);
        EXPECT_EQ(((masks[static_cast<size_t>(la)] >> lb) & 1u) != 0, !listed) << a << " / " << b;
      }
  }
}

// Counts the collision and trigger callbacks its object receives.
class LayerProbe : public hv::Component {
 public:
  int collisions = 0;
  int triggers = 0;
  void onCollisionEnter(const hv::Collision&) override { ++collisions; }
  void onTriggerEnter(const hv::TriggerContact&) override { ++triggers; }
};

struct LayerCollisions : PhysicsFixture {
  void SetUp() override { Physics::reloadLayerCollisions(); }
  void TearDown() override { Physics::reloadLayerCollisions(); }
  static void ignore(const Pairs& pairs) {
    for (auto& [a, b] : pairs) Physics::ignoreLayerCollision(Layers::nameToLayer(a), Layers::nameToLayer(b));
  }
};

// A ball dropped onto a floor slab: it lands unless the table keeps its layer
// and the floor's apart.
TEST_F(LayerCollisions, ABodyPassesThroughALayerItDoesNotCollideWith) {
  struct Case {
    const char* name;
    const char* ballLayer;
    const char* floorLayer;
    Pairs ignored;
    bool lands;
  };
  const Case cases[] = {
      {"everything collides", "Props", "Floor", {}, true},
      {"its pair ignored", "Props", "Floor", {{"Floor", "Props"}}, false},
      {"another pair ignored", "Props", "Floor", {{"Props", "Walls"}, {"Creatures", "Floor"}}, true},
      {"a layer with itself", "Ragdoll", "Ragdoll", {{"Ragdoll", "Ragdoll"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics::reloadLayerCollisions();
    ignore(c.ignored);
    hv::SceneObject* slab = box("slab", {0, -1, 0}, {20, 2, 20}, c.floorLayer);
    Rigidbody* ball = this->ball("ball", {0, 3, 0});
    ball->sceneObject().setLayer(Layers::nameToLayer(c.ballLayer));
    auto* probe = ball->sceneObject().addComponent<LayerProbe>();
    step(40);
    float y = ball->transform().position().y;
    if (c.lands) {
      EXPECT_NEAR(y, 1, 0.1f);
      EXPECT_EQ(probe->collisions, 1);
    } else {
      EXPECT_LT(y, -5);
      EXPECT_EQ(probe->collisions, 0);
    }
    world.destroy(&ball->sceneObject());
    world.destroy(slab);
    step();  // gone before the next case
  }
}

// One body, two colliders on different layers: the table applies part by part.
TEST_F(LayerCollisions, EachColliderOfABodyGoesByItsOwnLayer) {
  struct Case {
    const char* name;
    Pairs ignored;
    float rootY;  // where the body comes to rest
  };
  const Case cases[] = {
      {"both parts collide", {}, 4},                           // stands on the lower part
      {"the lower part passes", {{"Creatures", "Floor"}}, 1},  // sinks to the upper one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics::reloadLayerCollisions();
    ignore(c.ignored);
    hv::SceneObject* slab = box("slab", {0, -1, 0}, {20, 2, 20}, "Floor");
    Rigidbody* body = ball("body", {0, 6, 0});
    body->freezeRotation = true;
    body->sceneObject().setLayer(Layers::nameToLayer("Props"));
    hv::SceneObject* foot = object("foot", {0, 3, 0}, "Creatures");
    foot->transform().setParent(&body->transform());
    foot->addComponent<hv::SphereCollider>()->radius = 1;
    step(60);
    EXPECT_NEAR(body->transform().position().y, c.rootY, 0.15f);
    world.destroy(&body->sceneObject());
    world.destroy(slab);
    step();  // gone before the next case
  }
}

// Switching a pair off while its bodies touch: the contact goes at the next step
// instead of holding the body up, for a whole body and for one part of one.
TEST_F(LayerCollisions, SwitchingAPairOffDropsAContactAlreadyMade) {
  box("slab", {0, -1, 0}, {40, 2, 20}, "Floor");
  Rigidbody* ball = this->ball("ball", {0, 1.5f, 0});
  ball->sceneObject().setLayer(Layers::nameToLayer("Props"));
  Rigidbody* body = this->ball("body", {10, 6, 0});
  body->freezeRotation = true;
  body->sceneObject().setLayer(Layers::nameToLayer("Ragdoll"));
  hv::SceneObject* foot = object("foot", {10, 3, 0}, "Creatures");
  foot->transform().setParent(&body->transform());
  foot->addComponent<hv::SphereCollider>()->radius = 1;
  step(60);
  ASSERT_NEAR(ball->transform().position().y, 1, 0.1f);
  ASSERT_NEAR(body->transform().position().y, 4, 0.15f);

  ignore({{"Props", "Floor"}, {"Creatures", "Floor"}});
  EXPECT_TRUE(Physics::getIgnoreLayerCollision(Layers::nameToLayer("Floor"), Layers::nameToLayer("Props")));
  // Queries go by masks, not by the table: the ball and the slab are both found.
  EXPECT_EQ(Physics::overlapSphere(ball->transform().position(), 1.2f).size(), 2u);
  step(40);
  EXPECT_LT(ball->transform().position().y, -2);
  EXPECT_NEAR(body->transform().position().y, 1, 0.15f);  // down on its upper part

  // And back on: a new ball lands again.
  Physics::ignoreLayerCollision(Layers::nameToLayer("Props"), Layers::nameToLayer("Floor"), false);
  EXPECT_FALSE(Physics::getIgnoreLayerCollision(Layers::nameToLayer("Floor"), Layers::nameToLayer("Props")));
  Rigidbody* second = this->ball("second", {-10, 1.5f, 0});
  second->sceneObject().setLayer(Layers::nameToLayer("Props"));
  step(60);
  EXPECT_NEAR(second->transform().position().y, 1, 0.1f);
}

// An object moved to another layer while it rests: the table goes by its new
// layer from the next step on (the step keeps each object's layers beside it
// and must notice), for a body and for the static slab under it.
TEST_F(LayerCollisions, MovingAnObjectToAnotherLayerCountsFromTheNextStep) {
  ignore({{"Props", "Walls"}, {"Default", "Floor"}});
  hv::SceneObject* slab = box("slab", {0, -1, 0}, {60, 2, 20}, "Walls");
  Rigidbody* ball = this->ball("ball", {0, 1.5f, 0});
  Rigidbody* other = this->ball("other", {-15, 1.5f, 0});
  step(60);
  ASSERT_NEAR(ball->transform().position().y, 1, 0.1f);
  ASSERT_NEAR(other->transform().position().y, 1, 0.1f);

  ball->sceneObject().setLayer(Layers::nameToLayer("Props"));
  step(40);
  EXPECT_LT(ball->transform().position().y, -2);
  EXPECT_NEAR(other->transform().position().y, 1, 0.1f);

  // The slab itself: the ball still on the default layer drops through it.
  slab->setLayer(Layers::nameToLayer("Floor"));
  step(40);
  EXPECT_LT(other->transform().position().y, -2);
}

TEST_F(LayerCollisions, ATriggerHearsOnlyTheLayersItCollidesWith) {
  struct Case {
    const char* name;
    Pairs ignored;
    int triggers;
  };
  const Case cases[] = {
      {"everything collides", {}, 1},
      {"walker's layer ignored", {{"Triggers", "Creatures"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics::reloadLayerCollisions();
    ignore(c.ignored);
    hv::SceneObject* zone = box("zone", {0, 0, 0}, {6, 6, 6}, "Triggers");
    zone->getComponent<hv::BoxCollider>()->isTrigger = true;
    auto* probe = zone->addComponent<LayerProbe>();
    Rigidbody* walker = ball("walker", {-10, 0, 0}, 1, true);
    walker->sceneObject().setLayer(Layers::nameToLayer("Creatures"));
    for (int i = 1; i <= 20; ++i) {
      walker->transform().setPosition({-10 + i, 0, 0});
      step();
    }
    EXPECT_EQ(probe->triggers, c.triggers);
    world.destroy(&walker->sceneObject());
    world.destroy(zone);
    step();  // gone before the next case
  }
}

// Two bodies that pass through each other share no island: one left spinning in
// the air does not keep the other, resting where their boxes overlap, awake.
TEST_F(LayerCollisions, BodiesThatIgnoreEachOtherSleepApart) {
  ignore({{"Ragdoll", "Ragdoll"}});
  box("slab", {0, -1, 0}, {40, 2, 40}, "Floor");
  hv::SceneObject* lying = box("lying", {0, 1, 0}, {2, 2, 2}, "Ragdoll");
  Rigidbody* rest = lying->addComponent<Rigidbody>();
  hv::SceneObject* spinning = box("spinning", {0, 2.5f, 0}, {2, 2, 2}, "Ragdoll");
  Rigidbody* spin = spinning->addComponent<Rigidbody>();
  spin->useGravity = false;
  spin->angularDrag = 0;
  spin->setAngularVelocity({0, 3, 0});
  step(200);  // two seconds under the thresholds and more
  EXPECT_FALSE(spin->isSleeping());
  EXPECT_NEAR(glm::length(spin->angularVelocity()), 3, 0.01f);
  EXPECT_TRUE(rest->isSleeping());
  EXPECT_NEAR(rest->position().y, 1, 0.05f);
}

}  // namespace
