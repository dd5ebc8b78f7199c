// The panels about the catalogue's choice: the label naming it, the recent row and
// the clear button.
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/catalogue/catalogue_fixture.h"
#include "game/catalogue/instance_btn.h"
#include "game/hud/last_objects_list.h"
#include "game/hud/select_obj_button_eraser.h"
#include "game/hud/selected_obj_texter.h"
#include "game/localization/localizator_obx.h"

using namespace Halvane;
using cattest::Catalogue;
using cattest::kLetters;
using cattest::kSeven;

TEST_F(Catalogue, SlotPressNamesTheChoiceAndRecordsItFiveMsLater) {
  lists->PropsArray = kSeven;
  // The slot's argument is added to this offset, so slot 0 picks index 2 of the list, the entry
  // named "C".
  lists->ArrayOffset = 2;
  hv::ui::Button* button = labelledButton("Slot0");
  button->sceneObject().addComponent<Instance_BTN>()->SlotID = 0;
  // Binds the press by component and method name with a fixed int argument, so invoking onClick
  // ends in SelectObject(0), the number this slot carries as its SlotID.
  hv::ui::PersistentCall call;
  call.target = &lists->sceneObject();
  call.component = "SPAWN_lists";
  call.method = "SelectObject";
  call.argument = hv::ui::CallArgument::Int;
  call.intArgument = 0;
  button->onClick.calls.push_back(call);

  hv::SceneObject* labelObj = world.createObject("Choice");
  auto* texter = labelObj->addComponent<hv::ui::Text>();
  hv::SceneObject* tutorObj = world.createObject("Hint");
  auto* tutor = tutorObj->addComponent<hv::ui::Text>();
  // The hint shows this text only once something is chosen; until then it reads "...", as the
  // first check below expects.
  tutorObj->addComponent<Localizator_OBX>()->gettedText = "Tap a surface: ";
  auto* names = labelObj->addComponent<SelectedObj_texter>();
  names->textTutor = tutor;
  ms();
  EXPECT_EQ(texter->text, "//[ Object ]\\\\");
  EXPECT_EQ(tutor->text, "...");

  button->onClick.invoke();
  EXPECT_EQ(lists->SelecteObject, 2);
  ms();
  EXPECT_EQ(texter->text, "//[ C ]\\\\");
  EXPECT_EQ(tutor->text, "Tap a surface: ");
  // The label has already changed, but the record comes after a delay: these 2 ms still fall short
  // of 5, and the next 3 pass it.
  ms(2);
  EXPECT_TRUE(lists->lastSelectedList.empty()) << "not before 5 ms";
  ms(3);
  ASSERT_EQ(lists->lastSelectedList.size(), 1u);
  EXPECT_EQ(lists->lastSelectedList[0].get()->name(), "C");

  // A press on the slot once it reads "Empty ID" (past the end, or an empty entry)
  // changes nothing and records nothing.
  lists->PropsArray[3] = {};
  // The list has seven entries, 0 to 6, so offset 7 with slot 0 lands just past the end, while
  // offset 3 lands on the entry emptied above. Waiting 10 ms after the press outlasts the 5 ms
  // delay, so a late record would be caught.
  for (int offset : {7, 3}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    lists->ArrayOffset = offset;
    ms();
    button->onClick.invoke();
    ms(10);
    EXPECT_EQ(texter->text, "//[ C ]\\\\");
    EXPECT_EQ(lists->lastSelectedList.size(), 1u);
  }
}

TEST_F(Catalogue, RecentRowShowsTheLastSixOldestFirst) {
  auto* row = world.createObject("Recent")->addComponent<LastObjectsList>();
  std::vector<hv::ui::Text*> labels;
  for (int i = 0; i < 6; ++i) {
    hv::ui::Text* label = nullptr;
    row->buttons.push_back(labelledButton("Recent" + std::to_string(i), &label));
    // A marker text: a label still reading "old" was not written to by the row.
    label->text = "old";
    labels.push_back(label);
  }
  ms();
  for (hv::ui::Text* l : labels) EXPECT_EQ(l->text, "old") << "an empty list leaves the row alone";

  // Three choices: the buttons past the list keep their labels.
  for (int i = 0; i < 3; ++i) lists->UpdateLastSelectedList(kSeven[i]);
  ms();
  EXPECT_EQ(labels[2]->text, "C");
  EXPECT_EQ(labels[3]->text, "old");

  for (int i = 3; i < 7; ++i) lists->UpdateLastSelectedList(kSeven[i]);
  ASSERT_EQ(lists->lastSelectedList.size(), 6u);
  ms();
  // Seven choices into a list of six drop the first, so button 0 reads the second letter and
  // button 5 the seventh.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(labels[i]->text, kLetters[i + 1]);

  // An entry that is gone, or was empty, reads "NULL".
  hv::SceneObject* live = world.createObject("Spawned thing");
  // These two entries push out the two oldest, which puts the live object at index 4 and the empty
  // one at index 5.
  lists->UpdateLastSelectedList(hv::TemplateRef(live));
  lists->UpdateLastSelectedList({});
  ms();
  EXPECT_EQ(labels[4]->text, "Spawned thing");
  EXPECT_EQ(labels[5]->text, "NULL");
  // Nothing is added to the list here; the label must change because the object its entry refers
  // to is gone.
  hv::destroy(live);
  ms();
  EXPECT_EQ(labels[4]->text, "NULL");
}

TEST_F(Catalogue, ClearButtonIsGreyedWhileNothingIsChosen) {
  // Chosen before the first frame, so the null checked below shows that starting up cleared it.
  lists->SelectedInstance = {"T/A"};
  hv::ui::Button* button = labelledButton("Clear");
  auto* eraser = button->sceneObject().addComponent<SelectObjButtonEraser>();
  ms(20);  // first frame and a physics step
  EXPECT_EQ(SPAWN_lists::Selected(), nullptr) << "the panel starts with nothing chosen";
  EXPECT_EQ(eraser->btnSource.get(), button);
  EXPECT_FALSE(button->interactable);
  // Set directly, without SelectObject, so the button has to follow the selection itself.
  lists->SelectedInstance = {"T/B"};
  ms(20);
  EXPECT_TRUE(button->interactable);
  lists->EraseSelectedObj();
  ms(20);
  EXPECT_FALSE(button->interactable);
}
