// The shot between a person and its gun, and the props in a person's hand.
#include <gtest/gtest.h>

#include <set>

#include "dclass_fixture.h"
#include "engine/anim/animator.h"
#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "game/people/dclass.h"
#include "game/people/dclass_item_animations.h"
#include "game/people/shooting_by_dclass.h"
#include "game/people/shotgun.h"

using namespace Halvane;
using people_test::PeopleFixture;

using Shooting = PeopleFixture;
using HandProps = PeopleFixture;

// The wait is half the state's length, cut down to a whole number: 11.2 halves to 5.6 and gives 5,
// while 1.99 stays below 1 and gives 0. Zero and negative lengths give 0 as well, so a caller
// never gets a negative wait.
TEST(ShootingWait, HalfTheStateLengthsWholeSecondsInMilliseconds) {
  struct Case {
    float seconds;
    int ms;
  } cases[] = {{0, 0}, {-1, 0}, {0.4f, 0}, {1.99f, 0}, {2, 1}, {3.9f, 1}, {4.5f, 2}, {11.2f, 5}};
  for (const Case& c : cases) EXPECT_EQ(ShootingByDclass::waitMsFor(c.seconds), c.ms) << c.seconds;
}

namespace {

// Borrowed pointers: both components live on objects created in the world, and Rig deletes
// neither.
struct Rig {
  hv::Animator* anim = nullptr;
  Shotgun* gun = nullptr;
};

// Puts the animator and the gun on two separate objects, so a test can destroy the gun while the
// shooter's animator lives on.
Rig makeRig(hv::World& world) {
  hv::SceneObject* body = world.createObject("Shooter");
  Rig r;
  r.anim = body->addComponent<hv::Animator>();
  r.anim->controller.path = "TestPeople/Person";
  hv::SceneObject* g = world.createObject("Gun");
  r.gun = g->addComponent<Shotgun>();
  r.gun->ShotgunInst.ShootSpeed = 30;
  return r;
}

}  // namespace

TEST_F(Shooting, ReadyGunGetsTheRequestAfterTheAnimationStarts) {
  struct Case {
    const char* state;
    bool sameFrame;  // states shorter than 2 s give no wait at all
  } cases[] = {{"DclassBones|Fire_pistol", true}, {"DclassBones|Shotgun_Shoot", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Rig r = makeRig(world);
    const hv::Vec3 aim(3, 7, 20);
    // The coroutine runs at once up to its first wait, so the new state can be checked before any
    // step. With Fire_pistol there is no wait and the request is already on the gun; with
    // Shotgun_Shoot it arrives during the steps below.
    hv::startDetached(ShootingByDclass::FireByWeapon(r.anim, c.state, &r.gun->sceneObject(), aim));
    EXPECT_TRUE(r.anim->getCurrentStateInfo(0).isName(c.state));
    EXPECT_EQ(r.gun->ShotgunInst.Shooted, c.sameFrame);
    // The gun's own step is the one that fires and clears the request; what the
    // shooter left is checked before that.
    r.gun->setEnabled(false);
    step(2);
    EXPECT_TRUE(r.gun->ShotgunInst.Shooted);
    EXPECT_EQ(r.gun->ShotgunInst.ShootTo, aim);
  }
}

// Readiness is judged when FireByWeapon is called. A busy gun makes the call end without effect:
// the request is dropped, not kept for when the reload is over.
TEST_F(Shooting, RequestWhileTheGunReloadsPlaysNothingAndAsksNothing) {
  Rig r = makeRig(world);
  r.gun->ShotgunInst.ReloadTimer = 1;
  hv::startDetached(
      ShootingByDclass::FireByWeapon(r.anim, "DclassBones|Fire_pistol", &r.gun->sceneObject(), {1, 2, 3}));
  step(2);
  EXPECT_TRUE(r.anim->getCurrentStateInfo(0).isName("Idle"));
  EXPECT_FALSE(r.gun->ShotgunInst.Shooted);
  // The aim point still holds the marker for no aim, so the call wrote neither the request nor the
  // target.
  EXPECT_EQ(r.gun->ShotgunInst.ShootTo, kNoAimPoint);
}

TEST_F(Shooting, GunGoneDuringTheWaitIsNotTouched) {
  Rig r = makeRig(world);
  // A Ref empties itself when its object is destroyed, which is how the waiting coroutine can tell
  // that the gun is gone.
  hv::Ref<hv::SceneObject> gunObject(&r.gun->sceneObject());
  hv::startDetached(
      ShootingByDclass::FireByWeapon(r.anim, "DclassBones|Shotgun_Shoot", gunObject, {1, 2, 3}));
  // The order matters: the coroutine is now inside its wait. A state shorter than 2 s would have
  // set the request before this line, and the case would go unchecked.
  hv::destroy(gunObject.get());
  step(3);  // resumes with no gun: nothing to do, nothing to crash on
  EXPECT_TRUE(gunObject.empty());
}

TEST_F(Shooting, PersonSpendsTheRoundEvenWhenTheGunCannotFire) {
  Dclass* d = person({0, 0, 0}, "Security", R"("Weapon": "TestPeople/Pistol")");
  Dclass* target = person({0, 0, 20}, "Chaos");
  Shotgun* gun = d->Weapon.get()->getComponent<Shotgun>();
  ASSERT_NE(gun, nullptr);
  // A disabled gun neither counts its timer down nor clears a request, so 50 holds until it is set
  // to 0 below.
  gun->ShotgunInst.ReloadTimer = 50;
  gun->setEnabled(false);
  const int patrons = d->patrons;
  d->ShootRequiring(&target->sceneObject());
  EXPECT_EQ(d->patrons, patrons - 1);
  EXPECT_EQ(d->_animationAwait, 30) << "locked for the gun's ShootSpeed";
  step(2);
  EXPECT_FALSE(gun->ShotgunInst.Shooted);

  // Ready: the aim is the target raised by its height, 7.
  gun->ShotgunInst.ReloadTimer = 0;
  d->ShootRequiring(&target->sceneObject());
  EXPECT_EQ(d->patrons, patrons - 2);
  step(1);
  EXPECT_TRUE(gun->ShotgunInst.Shooted);
  const hv::Vec3 aim = gun->ShotgunInst.ShootTo;
  const hv::Vec3 want = target->transform().position() + hv::Vec3(0, 7, 0);
  EXPECT_NEAR(aim.x, want.x, 1e-4f);
  EXPECT_NEAR(aim.y, want.y, 1e-4f);
  EXPECT_NEAR(aim.z, want.z, 1e-4f);
  EXPECT_TRUE(d->animator()->getCurrentStateInfo(0).isName("DclassBones|Fire_pistol"));

  // Never at itself.
  gun->ShotgunInst.Shooted = false;
  d->ShootRequiring(&d->sceneObject());
  // The count stays at two rounds spent, so a shot at itself is turned down before it costs a
  // round.
  EXPECT_EQ(d->patrons, patrons - 2);
}

TEST_F(HandProps, NewspaperAndFoodFollowTheAnimationEvents) {
  hv::SceneObject* model = world.createObject("Model");
  auto* items = model->addComponent<dclassItemAnimations>();
  hv::SceneObject* paper = world.createObject("Paper");
  items->GasetaInHand = paper;
  // The second 1 follows a hide, so it proves the paper can come back. The 2 hides it, so not
  // every nonzero argument means show.
  struct Case {
    int arg;
    bool shown;
  } cases[] = {{1, true}, {0, false}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    items->TakeGaseta(c.arg);
    EXPECT_EQ(paper->activeSelf(), c.shown) << c.arg;
  }
  // Called by name, as the animation events do.
  EXPECT_TRUE(items->callMethod("TakeGaseta", hv::MethodArg(1)));
  EXPECT_TRUE(paper->activeSelf());

  hv::SceneObject* apple = world.createObject("Apple");
  hv::SceneObject* bread = world.createObject("Bread");
  apple->setActive(false);
  bread->setActive(false);
  // The empty slot sits between two real props, so TakeEat has to get past it without touching an
  // object.
  items->propsInHand = {apple, hv::Ref<hv::SceneObject>(), bread};
  // One call need not reach both props, so the call is repeated before both are checked.
  for (int i = 0; i < 40; ++i) items->TakeEat(1);
  EXPECT_TRUE(apple->activeSelf());
  EXPECT_TRUE(bread->activeSelf());
  for (int i = 0; i < 40; ++i) items->TakeEat(0);
  EXPECT_FALSE(apple->activeSelf());
  EXPECT_FALSE(bread->activeSelf());

  items->propsInHand.clear();
  items->TakeEat(1);  // nothing to show, nothing to crash on
  items->GasetaInHand.reset();
  items->TakeGaseta(1);
}
