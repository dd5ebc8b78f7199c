// The panels about the saved creature: the information label, the inventory
// icons, and all of them once the creature is forgotten.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/hud/infos.h"
#include "game/hud/item_slots.h"
#include "game/hud/skills_list.h"
#include "game/people/dclass.h"
#include "game/people/dclass_fixture.h"

using namespace Halvane;

namespace {

// A world with a camera registered as the static one. The tests save a creature by setting its
// field directly, without going through a click.
struct Panels : people_test::PeopleFixture {
  CamMove_v2* cam = nullptr;

  Panels() {
    cam = world.createObject("Camera")->addComponent<CamMove_v2>();
    CamMove_v2::staticCam = cam;
  }
  void save(hv::SceneObject* o) { cam->SavedGameObject = o; }
};

TEST_F(Panels, InformationLabelDescribesTheSavedCreature) {
  hv::SceneObject* labelObject = world.createObject("Info");
  hv::ui::Text* label = labelObject->addComponent<hv::ui::Text>();
  labelObject->addComponent<Infos>();
  Dclass* d = person({0, 0, 0}, "Scientist");
  // Set by hand so that the label's last two lines are known; name, surname and age are read back
  // from the person instead.
  d->DClassConfigs.properties.health = 64;
  d->DClassConfigs.properties.armor = 1;
  hv::SceneObject* statue = hv::instantiate(hv::TemplateRef("OBX/OBX-173"), {40, 0, 0}, hv::Quat(1, 0, 0, 0));
  hv::SceneObject* crate = world.createObject("Crate");

  step();
  EXPECT_EQ(label->text, "Select random man");

  save(&d->sceneObject());
  step();
  // The two spaces at the end belong to the text the label writes.
  EXPECT_EQ(label->text, "Name: " + d->dName() + "\nSurname: " + d->dSurname() +
                             "\nAge: " + std::to_string(d->dAges()) + "\nHealth: 64\nArmor: 1  ");

  save(statue);
  step();
  EXPECT_EQ(label->text, "Name: OBX - 173\nSurname: Sculpture\nAge: 0\nHealth: 100\nArmor: 32767  ");

  save(crate);
  step();
  // An object that is neither a person nor the statue still replaces the previous text, with
  // dashes and zeros, so nothing of the statue stays on the label.
  EXPECT_EQ(label->text, "Name: -\nSurname: -\nAge: 0\nHealth: 0\nArmor: 0  ");

  // The camera's field is not cleared here: destroying the object is enough for the label to go
  // back to its prompt.
  hv::destroy(crate);
  step();
  EXPECT_EQ(label->text, "Select random man");
}

TEST_F(Panels, InventoryIconsFollowTheFirstPieceOfEachSlot) {
  hv::SceneObject* panel = world.createObject("Inventory");
  for (int i = 0; i < 10; ++i) {
    hv::SceneObject* slot = world.createObject("Slot" + std::to_string(i));
    slot->transform().setParent(&panel->transform(), false);
    // A marker path, so that a slot whose picture was never assigned can be told from one that
    // was.
    slot->addComponent<hv::ui::Image>()->sprite.path = "Unchanged";
  }
  auto* slots = panel->addComponent<Item_slots>();
  for (const char* icon : {"Icons/KeyCard", "Icons/Money", "Icons/Sigarette", "Icons/Beer"})
    slots->_sourca.push_back(hv::SpriteRef{icon});
  // The first step hides all ten slots, before anything is saved.
  step();
  auto image = [&](int i) {
    return panel->transform().child(size_t(i)).sceneObject().getComponent<hv::ui::Image>();
  };
  // Slots are hidden by a scale of zero and stay active, so the scale is what tells.
  auto shown = [&](int i) { return image(i)->transform().localScale().x == 1; };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(image(i)->transform().localScale(), hv::Vec3(0, 0, 0)) << i;

  Dclass* d = person({0, 0, 0}, "Dclass");
  // Covers each case: one piece, none, several joined by a slash (only the first counts), and Gum,
  // which has no icon in the list.
  d->GetInventory() = {"KeyCard",       "", "Money/Beer", "Sigarette", "Beer", "Gum",
                       "KeyCard/Money", "", "",           "Beer"};
  // Nothing saved: nothing to show.
  slots->SlotsUpdate();
  EXPECT_FALSE(shown(0));

  save(&d->sceneObject());
  slots->SlotsUpdate();
  struct Want {
    bool shown;
    // Gum's slot is shown with its old picture, since it holds something but no icon matches;
    // empty slots are hidden and their picture is left alone.
    const char* sprite;
  } want[] = {{true, "Icons/KeyCard"},   {false, "Unchanged"}, {true, "Icons/Money"},
              {true, "Icons/Sigarette"}, {true, "Icons/Beer"}, {true, "Unchanged"},
              {true, "Icons/KeyCard"},   {false, "Unchanged"}, {false, "Unchanged"},
              {true, "Icons/Beer"}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(shown(i), want[i].shown) << i;
    EXPECT_EQ(image(i)->sprite.path, want[i].sprite) << i;
  }

  // Items used up: their slots hide again.
  d->GetInventory().fill("");
  slots->SlotsUpdate();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(shown(i)) << i;
}

// Forgetting the saved creature (the cross) or losing it leaves nothing of it
// on any panel; refreshing the inventory with nothing saved shows nothing.
TEST_F(Panels, EveryPanelClearsOnceTheSavedCreatureIsForgottenOrGone) {
  // The panels are built once and go through all three losses, so each round also shows that they
  // fill again after the one before.
  hv::SceneObject* info = world.createObject("Info");
  hv::ui::Text* label = info->addComponent<hv::ui::Text>();
  info->addComponent<Infos>();
  hv::SceneObject* inventory = world.createObject("Inventory");
  for (int i = 0; i < 10; ++i) {
    hv::SceneObject* slot = world.createObject("Slot" + std::to_string(i));
    slot->transform().setParent(&inventory->transform(), false);
    slot->addComponent<hv::ui::Image>();
  }
  auto* slots = inventory->addComponent<Item_slots>();
  hv::SceneObject* skills = world.createObject("Skills");
  // The component is added before its rows, but no step runs until they exist.
  skills->addComponent<SkillsList>();
  for (int i = 0; i < 3; ++i) {
    hv::SceneObject* row = world.createObject("Row" + std::to_string(i));
    row->transform().setParent(&skills->transform(), false);
    row->addComponent<hv::ui::Button>();
    row->addComponent<hv::ui::Text>();
  }
  auto iconsShown = [&] {
    int n = 0;
    for (size_t i = 0; i < 10; ++i)
      n += inventory->transform().child(i).sceneObject().transform().localScale().x == 1;
    return n;
  };
  // Rows are switched off as objects, unlike the icons, which are scaled to zero.
  auto rowsShown = [&] {
    int n = 0;
    for (size_t i = 0; i < 3; ++i) n += skills->transform().child(i).sceneObject().activeSelf();
    return n;
  };
  enum class Loss { Forgotten, Destroyed, RefreshedAfterForgetting };
  for (Loss loss : {Loss::Forgotten, Loss::Destroyed, Loss::RefreshedAfterForgetting}) {
    SCOPED_TRACE(static_cast<int>(loss));
    Dclass* d = person({0, 0, 0}, "Dclass");
    d->GetInventory() = {"KeyCard", "Money", "", "Beer", "", "", "", "", "", ""};
    save(&d->sceneObject());
    // The icons appear only through this call; the label and the rows follow in the steps after
    // it.
    slots->SlotsUpdate();
    step(3);
    ASSERT_NE(label->text.find(d->dName()), std::string::npos);
    // Three of the ten slots hold something. The panel has three rows but fills two for this
    // person, so one stays off even now.
    ASSERT_EQ(iconsShown(), 3);
    ASSERT_EQ(rowsShown(), 2);

    if (loss == Loss::Destroyed) {
      hv::destroy(&d->sceneObject());
    } else {
      // The person lives on with the inventory intact, and only the camera forgets it.
      cam->ClearReservedObj();
    }
    if (loss == Loss::RefreshedAfterForgetting) {
      // With nothing saved the update itself hides the icons; without it they go at the next step.
      slots->SlotsUpdate();
      EXPECT_EQ(iconsShown(), 0) << "at once";
    }
    step();
    EXPECT_EQ(label->text, "Select random man");
    EXPECT_EQ(iconsShown(), 0);
    EXPECT_EQ(rowsShown(), 0);
    // Saving it again shows its things only once asked to, as at first.
    if (loss != Loss::Destroyed) {
      save(&d->sceneObject());
      step();
      // A step can hide the icons but does not bring them back, although the person still has all
      // three things.
      EXPECT_EQ(iconsShown(), 0);
      slots->SlotsUpdate();
      EXPECT_EQ(iconsShown(), 3);
      step();
      EXPECT_EQ(iconsShown(), 3) << "stays while it is the saved one";
      hv::destroy(&d->sceneObject());
    }
    // Lets the panels see that the person is gone before the next round saves another.
    step();
  }
}

}  // namespace
