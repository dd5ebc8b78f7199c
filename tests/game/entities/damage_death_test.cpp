// Damage, kill, death with dead body and drops, the kill volume, the record
// getter and the headless report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/report.h"
#include "engine/core/templates.h"
#include "entities_fixture.h"
#include "game/entities/alive_form.h"
#include "game/entities/kill_all_alive_form.h"
#include "game/entities/test_living_form.h"
#include "game/entities/untie_child.h"

using namespace Halvane;
using entities_test::EntitiesFixture;

// Armour above 1 takes the whole hit, and none of the excess reaches health. It stops at 1, and
// from then on each hit goes to health, which stops at 0.
TEST(Damage, ArmourAbsorbsWholeHitsAndClampsIn16Bits) {
  struct Case {
    int16_t health, armor;
    int damage;
    int16_t healthAfter, armorAfter;
  } cases[] = {
      {100, 2, 30, 100, 1},                            // the hit that brings armour to 1 does not hurt
      {100, 1, 30, 70, 1},         {10, 1, 30, 0, 1},  // health stops at 0
      {100, 32767, 32766, 100, 1},                     // a creature's armour takes 32766 first
      {100, 32767, 40000, 100, 1}, {100, 1, 0, 100, 1},
  };
  for (const Case& c : cases) {
    Man m;
    m.properties.health = c.health;
    m.properties.armor = c.armor;
    m.SetDamage(c.damage, true);
    EXPECT_EQ(m.properties.health, c.healthAfter) << c.health << "/" << c.armor << " hit " << c.damage;
    EXPECT_EQ(m.properties.armor, c.armorAfter) << c.health << "/" << c.armor << " hit " << c.damage;
    EXPECT_TRUE(m.bloodlust);
  }
}

// A new Man starts with health 100 and armour 2. The first hit only brings armour down to 1, and
// the second takes health to 70.
TEST(Damage, ManLosesHealthFromTheSecondHit) {
  Man m;
  m.SetDamage(30, false);
  EXPECT_EQ(m.properties.health, 100);
  EXPECT_EQ(m.properties.armor, 1);
  m.SetDamage(30, true);
  EXPECT_EQ(m.properties.health, 70);
  EXPECT_EQ(m.properties.armor, 1);
  EXPECT_TRUE(m.bloodlust);
}

// Invulnerability blocks the effects but not the event. Two hits raise IsDamaged twice, KillForm
// adds no third, and health, armour and bloodlust keep their starting values.
TEST(Damage, InvulnerableEntityStillRaisesIsDamaged) {
  Man m;
  m.properties.invulnerable = true;
  int damaged = 0;
  m.IsDamaged += [&] { ++damaged; };
  m.SetDamage(30, true);
  m.SetDamage(30, true);
  m.KillForm(true);
  EXPECT_EQ(damaged, 2);
  EXPECT_EQ(m.properties.health, 100);
  EXPECT_EQ(m.properties.armor, 2);
  EXPECT_FALSE(m.bloodlust);
}

// The two kinds are matched differently: a class derived from Man gives null, while one derived
// from Murder is accepted. A new subclass of Man therefore gets no record from this getter.
TEST(Damage, RecordGetterTestsTheExactKind) {
  struct Ranger : Man {};
  struct Brute : Murder {};
  Man man;
  Murder murder;
  Ranger ranger;
  Brute brute;
  struct Case {
    IAliveConfigs* in;
    AliveForm* expected;
  } cases[] = {{&man, &man}, {&murder, &murder}, {&ranger, nullptr}, {&brute, &brute}, {nullptr, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(AliveFormFieldGetter(c.in).form, c.expected);

  // Reaches its record through GetField(), so the getter must return the inner Man and not the
  // holder.
  struct Holder : IAliveForm {
    Man m;
    IAliveConfigs* GetField() override { return &m; }
    float heigh() const override { return 7; }
  } holder;
  EXPECT_EQ(AliveFormFieldGetter(static_cast<IAliveForm*>(&holder)).form, &holder.m);
  // The cast picks the overload, since a bare nullptr has no type to choose by.
  EXPECT_EQ(AliveFormFieldGetter(static_cast<IAliveForm*>(nullptr)).form, nullptr);
}

// Dying takes two stages. KillForm() or damage brings health to 0, then CirclingHeart() sees it,
// raises OnDying, leaves the dead body and drops, and destroys the object. Tests call
// CirclingHeart() themselves to check the result within the same frame, or use step() to let the
// frame do it.
struct Death : EntitiesFixture {
  Death() {
    world.templates().registerSource("T/Body", R"({"format": 1, "object": {"name": "Body",
      "components": [{"type": "UntieChild", "TimerToUntie": 5, "UntieChildObject": "Blood"}],
      "children": [{"name": "Blood"}]}})");
    world.templates().registerSource("T/Plain", R"({"format": 1, "object": {"name": "Plain"}})");
    world.templates().registerSource("T/Coin", R"({"format": 1, "object": {"name": "Coin"}})");
    world.templates().registerSource("T/Gem", R"({"format": 1, "object": {"name": "Gem"}})");
  }
  TestLivingForm* living(const hv::Vec3& pos, const char* ragdoll = "T/Body") {
    hv::SceneObject* o = object("Living", pos);
    // The quarter turn lets a test tell a rotation copied from the living object from the default
    // one.
    o->transform().setEulerAngles({0, 90, 0});
    auto* l = o->addComponent<TestLivingForm>();
    l->form.IncludedObjects.DeadRagdoll = hv::TemplateRef(ragdoll);
    return l;
  }
  // Visits live objects only, so a registered template that was never placed in the world does not
  // add to the count.
  int count(const char* name) {
    int n = 0;
    world.forEachLiveObject([&](hv::SceneObject& o) { n += o.name() == name; });
    return n;
  }
};

TEST_F(Death, DeadBodyKeepsItsBloodOnlyWhenTheKillAskedForIt) {
  for (bool withBlood : {false, true}) {
    TestLivingForm* l = living({3, 0, 4});
    // A Ref reads as empty once its object is destroyed, so it can be tested after the death, when
    // l must no longer be used.
    hv::Ref<hv::SceneObject> self = &l->sceneObject();
    int dying = 0;
    l->form.OnDying += [&] { ++dying; };
    l->form.KillForm(withBlood);
    EXPECT_EQ(l->form.properties.health, 0);
    // KillForm() has only set health to 0 so far. The death itself, with its event and body,
    // happens in this call.
    l->form.CirclingHeart();
    EXPECT_TRUE(self.empty()) << "the living object is destroyed";
    EXPECT_EQ(dying, 1);
    hv::SceneObject* body = world.findByName("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(hv::math::approx(body->transform().position(), {3, 0, 4}));
    EXPECT_TRUE(hv::math::approx(body->transform().rotation(), hv::math::euler(0, 90, 0)));
    // Without blood, the body's reference to its "Blood" child is empty, so UntieChild has nothing
    // to release.
    hv::Ref<hv::SceneObject> blood = body->getComponent<UntieChild>()->UntieChildObject;
    EXPECT_EQ(!blood.empty(), withBlood) << "withBlood " << withBlood;
    step();
    // The old body has to go before the second pass, or findByName("Body") could return it instead
    // of the new one.
    hv::destroy(body);
    step();
  }
}

TEST_F(Death, DiesOnceAndOnlyWhenVulnerable) {
  TestLivingForm* l = living({0, 0, 0});
  hv::Ref<hv::SceneObject> self = &l->sceneObject();
  int dying = 0;
  l->form.OnDying += [&] { ++dying; };
  // Health is set directly, without KillForm(), to show that the heart acts on the value, however
  // it got there.
  l->form.properties.health = 0;
  l->form.properties.invulnerable = true;
  step(3);
  EXPECT_FALSE(self.empty()) << "invulnerable with health 0 stays alive";
  EXPECT_EQ(count("Body"), 0);
  l->form.properties.invulnerable = false;
  l->form.CirclingHeart();
  l->form.CirclingHeart();  // same phase: the object is marked dead, not yet freed
  step(2);
  EXPECT_EQ(dying, 1);
  // OnDying and the body are both checked after two more frames, so a heartbeat from the frame
  // itself may not repeat the death either.
  EXPECT_EQ(count("Body"), 1) << "one dead body, however often the heart beats";
}

// Drop and DropChance are matched by index. Chances of 0 and 100 make each roll certain, so the
// result does not depend on the random seed.
TEST_F(Death, DropsRollTheirChanceAndFallTwoUnitsUp) {
  struct Case {
    int16_t coin, gem;
    int coins, gems;
  } cases[] = {{100, 0, 1, 0}, {0, 100, 0, 1}, {100, 100, 1, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    TestLivingForm* l = living({5, 1, -2}, "T/Plain");
    l->form.IncludedObjects.Drop = {hv::TemplateRef("T/Coin"), hv::TemplateRef("T/Gem")};
    l->form.IncludedObjects.DropChance = {c.coin, c.gem};
    l->form.KillForm(true);
    l->form.CirclingHeart();
    EXPECT_EQ(count("Coin"), c.coins);
    EXPECT_EQ(count("Gem"), c.gems);
    world.forEachLiveObject([&](hv::SceneObject& o) {
      if (o.name() == "Coin" || o.name() == "Gem") {
        // The living object stands at y = 1, so drops appear at y = 3. They keep the identity
        // rotation although the object is turned by 90 degrees.
        EXPECT_TRUE(hv::math::approx(o.transform().position(), {5, 3, -2}));
        EXPECT_TRUE(hv::math::approx(o.transform().rotation(), hv::math::identity()));
        hv::destroy(&o);
      }
      // Bodies and drops are cleared in every case because count() covers the whole world, and
      // leftovers would add to the next case.
      if (o.name() == "Plain") hv::destroy(&o);
    });
    step();
  }
}

// DropChance is shorter than Drop here. The gem at index 1 has no matching chance and counts as
// never falling, while the coin still drops, even with a kill that asked for no blood.
TEST_F(Death, DropWithoutAChanceNeverFalls) {
  TestLivingForm* l = living({0, 0, 0}, "T/Plain");
  l->form.IncludedObjects.Drop = {hv::TemplateRef("T/Coin"), hv::TemplateRef("T/Gem")};
  l->form.IncludedObjects.DropChance = {100};
  l->form.KillForm(false);
  l->form.CirclingHeart();
  EXPECT_EQ(count("Coin"), 1);
  EXPECT_EQ(count("Gem"), 0);
}

// The volume destroys the object without going through its death, so there is no OnDying, no body
// and no drop.
TEST_F(Death, KillVolumeDestroysLivingThingsOutright) {
  hv::SceneObject* volume = object("Volume", {0, 0, 0});
  auto* kill = volume->addComponent<KillAllAliveForm>();
  TestLivingForm* l = living({0, 0, 0});
  int dying = 0;
  l->form.OnDying += [&] { ++dying; };
  hv::Ref<hv::SceneObject> self = &l->sceneObject();
  hv::SceneObject* crate = object("Crate", {0, 0, 0});
  // The contact is filled in by hand and passed straight to the handler, so no colliders or
  // physics step are involved.
  hv::TriggerContact contact;
  contact.other = self;
  kill->onTriggerEnter(contact);
  contact.other = crate;
  kill->onTriggerEnter(contact);
  step();
  EXPECT_TRUE(self.empty());
  EXPECT_TRUE(crate->alive()) << "not a living thing";
  EXPECT_EQ(dying, 0);
  EXPECT_EQ(count("Body"), 0);
}

TEST_F(Death, HeadlessReportShowsDamageAndDeath) {
  char* buf = nullptr;
  size_t len = 0;
  // The stream's buffer and length are only dependable after a flush or close, so the text is read
  // after fclose(). The buffer then belongs to the caller, who frees it.
  std::FILE* out = open_memstream(&buf, &len);
  {
    // The inner block ends the reporter's life while the stream is still open. The world's pointer
    // to it is reset before that, so it never outlives the reporter.
    hv::Reporter reporter(out, true);
    world.setReporter(&reporter);
    TestLivingForm* l = living({0, 0, 0});
    // With armour already at 1 both hits reach health: 100 to 40, then 40 to 0 instead of -20.
    // That is enough for the heart to report a death without KillForm().
    l->form.properties.armor = 1;
    l->form.SetDamage(60, false);
    l->form.SetDamage(60, false);
    l->form.CirclingHeart();
    world.setReporter(nullptr);
    const hv::ReportCounts dead = reporter.counts(Halvane::kDeadReportGroup);
    // The name is empty because this object was built in code and not from a template; its object
    // name "Living" is not used.
    EXPECT_EQ(dead, (hv::ReportCounts{{"", 1}})) << "one death, counted by its template name";
  }
  std::fclose(out);
  const std::string text(buf, len);
  std::free(buf);
  EXPECT_NE(text.find(R"("event":"damage","name":"","id":)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("amount":60,"health":40})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("amount":60,"health":0})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("event":"death")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("blood":false})"), std::string::npos) << text;
}

TEST_F(Death, TestTemplateDiesForRealWithBodyBloodAndDrop) {
  hv::SceneObject* tpl = world.templates().load("Test/TestLiving");
  ASSERT_NE(tpl, nullptr);
  hv::SceneObject* o = world.instantiate(*tpl, {1, 0, 1}, hv::math::identity());
  auto* l = o->getComponent<TestLivingForm>();
  ASSERT_NE(l, nullptr);
  // The record refers to its own object. If the copy still pointed at the template, its death
  // would act on the wrong object.
  EXPECT_EQ(l->form.IncludedObjects.parentGameObject.get(), o) << "the copy's record names the copy";
  hv::Ref<hv::SceneObject> self = o;
  l->form.KillForm(true);
  // The frame alone carries the death through here, with no direct CirclingHeart() call.
  step();
  EXPECT_TRUE(self.empty());
  hv::SceneObject* body = world.findByName("TestDeadBody");
  ASSERT_NE(body, nullptr);
  hv::SceneObject* blood = body->getComponent<UntieChild>()->UntieChildObject.get();
  ASSERT_NE(blood, nullptr);
  hv::SceneObject* drop = world.findByName("TestDrop");
  ASSERT_NE(drop, nullptr);
  // The copy was placed at y = 0, so the drop lies two units above it.
  EXPECT_TRUE(hv::math::approx(drop->transform().position(), {1, 2, 1}));
}
