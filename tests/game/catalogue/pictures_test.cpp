// Catalogue pictures: the slot picture trailing its label, the picture of the
// choice, and the cost of one slot routine per frame.
#include "catalogue_fixture.h"
#include "engine/core/scheduler.h"
#include "game/catalogue/local_picture_load_btn_inst.h"
#include "game/catalogue/read_picture_object.h"

using namespace Halvane;
using cattest::Catalogue;

namespace {
struct Slot {
  hv::ui::Text* label;
  hv::ui::Image* image;
  hv::SceneObject* root;
};
}  // namespace

struct Pictures : Catalogue {
  void SetUp() override {
    Catalogue::SetUp();
    write("SpawnListPictures/A.png", "picture");
  }
  // A slot button: label first, then the picture with its loader.
  Slot slot(const std::string& name) {
    hv::ui::Text* label = nullptr;
    hv::ui::Button* b = labelledButton(name, &label);
    hv::SceneObject* pic = world.createObject(name + " picture");
    pic->transform().setParent(&b->transform(), false);
    auto* img = pic->addComponent<hv::ui::Image>();
    pic->addComponent<LocalPictureLoadBTNInst>();
    return {label, img, &b->sceneObject()};
  }
};

TEST_F(Pictures, SlotPictureFollowsItsLabelOnceTheFirstRoutineIsDue) {
  Slot s = slot("Slot");
  s.label->text = "A";
  ms(250);
  EXPECT_EQ(s.image->sprite.path, "");
  ms(10);
  EXPECT_EQ(s.image->sprite.path, "SpawnListPictures/A");
  // From then on a routine is due every frame, and each reads the label as it is.
  s.label->text = "Empty ID";
  ms(2);
  EXPECT_EQ(s.image->sprite.path, "") << "no picture for an empty slot";
  EXPECT_FALSE(s.image->enabled()) << "an empty slot draws no white square";
  s.label->text = "A";
  ms(2);
  EXPECT_EQ(s.image->sprite.path, "SpawnListPictures/A");
  EXPECT_TRUE(s.image->enabled());
  s.label->text = "B";  // no picture of that name
  ms(2);
  EXPECT_EQ(s.image->sprite.path, "");
}

TEST_F(Pictures, ChosenPictureLoadsOnEnableAndClearsWhenMissing) {
  hv::SceneObject* o = world.createObject("Chosen picture");
  auto* img = o->addComponent<hv::ui::Image>();
  img->sprite.path = "SpawnListPictures/A";
  auto* reader = o->addComponent<ReadPictureObject>();
  ms(60);
  EXPECT_EQ(reader->imgSource.get(), img);
  EXPECT_EQ(img->sprite.path, "SpawnListPictures/A") << "nothing chosen: the picture stays";

  lists->SelectedInstance = {"T/B"};  // no picture named B
  reader->setEnabled(false);
  reader->setEnabled(true);
  ms(40);
  EXPECT_EQ(img->sprite.path, "SpawnListPictures/A") << "50 ms after enabling, not before";
  ms(20);
  EXPECT_EQ(img->sprite.path, "");

  lists->SelectedInstance = {"T/A"};
  ms(100);
  EXPECT_EQ(img->sprite.path, "") << "a later choice shows only on the next load";
  reader->LoadPicture();
  EXPECT_EQ(img->sprite.path, "SpawnListPictures/A");
}

TEST_F(Pictures, OneRoutinePerSlotPerFrameStaysBounded) {
  // A 60 fps frame and a grid of 24 slots: each slot keeps about 256 / 16.7 + 1
  // routines waiting; none may pile up, and they all end with their slots.
  const int64_t frameNs = 16'666'667;
  const size_t baseline = world.scheduler().waitingRoutines();
  std::vector<Slot> slots;
  for (int i = 0; i < 24; ++i) slots.push_back(slot("Slot" + std::to_string(i)));
  for (auto& s : slots) s.label->text = "A";
  size_t most = 0;
  for (int f = 0; f < 600; ++f) {
    world.frame(frameNs);
    most = std::max(most, world.scheduler().waitingRoutines() - baseline);
  }
  EXPECT_GE(most, 24u * 15);
  EXPECT_LE(most, 24u * 18);
  for (auto& s : slots) EXPECT_EQ(s.image->sprite.path, "SpawnListPictures/A");
  for (auto& s : slots) hv::destroy(s.root);
  world.frame(frameNs);
  world.frame(frameNs);
  EXPECT_EQ(world.scheduler().waitingRoutines(), baseline);
}
