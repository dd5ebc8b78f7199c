// The skill panel: rows follow the saved creature's skills in the same frame,
// presses use the skill of their row, and the labels show the reload.
#include "game/hud/skills_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/camera/cam_move_v2.h"
#include "game/skills/obx_skill_node.h"

using namespace Halvane;

namespace {

// A creature with whatever skills a test gives it; counts the uses per skill.
class PanelTestCreature : public hv::Component, public IOBXSkillRequest {
  HV_CLASS(PanelTestCreature, hv::Component)
 public:
  std::vector<std::shared_ptr<OBXSkillNode>> list;
  std::vector<int> uses;
  void add(const std::string& name, uint16_t reload) {
    list.push_back(std::make_shared<OBXSkillNode>(name, reload));
    uses.push_back(0);
    const size_t i = uses.size() - 1;
    list.back()->isUsedSkill += [this, i] { ++uses[i]; };
  }
  const std::vector<std::shared_ptr<OBXSkillNode>>& skills() const override { return list; }
  static void reflect(hv::ClassBuilder<PanelTestCreature>&) {}
};
HV_REGISTER_COMPONENT(PanelTestCreature);

const hv::Color kRed{1, 0, 0, 1};
const hv::Color kWhite{1, 1, 1, 1};

struct SkillPanel : ::testing::Test {
  hv::World world;
  CamMove_v2* cam = nullptr;
  hv::SceneObject* panel = nullptr;

  SkillPanel() {
    cam = world.createObject("Camera")->addComponent<CamMove_v2>();
    CamMove_v2::staticCam = cam;
    panel = world.createObject("Skills");
    panel->addComponent<SkillsList>();
    for (int i = 0; i < 3; ++i) {
      hv::SceneObject* row = world.createObject("Row" + std::to_string(i));
      row->transform().setParent(&panel->transform(), false);
      row->addComponent<hv::ui::Button>();
      hv::SceneObject* label = world.createObject("Label");
      label->transform().setParent(&row->transform(), false);
      label->addComponent<hv::ui::Text>()->color = {0, 1, 0, 1};
    }
    frame();
  }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(20'000'000);  // 20 ms each
  }
  hv::SceneObject& row(size_t i) const { return panel->transform().child(i).sceneObject(); }
  hv::ui::Text& label(size_t i) const { return *row(i).getComponentInChildren<hv::ui::Text>(true); }
  void press(size_t i) { row(i).getComponent<hv::ui::Button>()->onClick.invoke(); }
  PanelTestCreature* creature(std::vector<std::pair<std::string, uint16_t>> skills) {
    auto* c = world.createObject("Creature")->addComponent<PanelTestCreature>();
    for (auto& [name, reload] : skills) c->add(name, reload);
    return c;
  }
  void save(hv::Component* c) { cam->SavedGameObject = c ? &c->sceneObject() : nullptr; }
  std::vector<bool> shownRows() const {
    std::vector<bool> out;
    for (size_t i = 0; i < 3; ++i) out.push_back(row(i).activeSelf());
    return out;
  }
};

TEST_F(SkillPanel, PressesWithinTheReloadFireOnceAndAfterItAgain) {
  PanelTestCreature* c = creature({{"Dash", 250}, {"Open doors", 500}});
  save(c);
  frame();
  press(0);
  frame(5);  // 100 ms
  press(0);
  EXPECT_EQ(c->uses[0], 1);
  EXPECT_EQ(c->uses[1], 0) << "a row uses only its own skill";
  frame(10);  // 300 ms in all
  press(0);
  EXPECT_EQ(c->uses[0], 2);
  press(1);
  EXPECT_EQ(c->uses[1], 1);
}

TEST_F(SkillPanel, RowReadsReloadingInRedThenAvailableInWhite) {
  PanelTestCreature* c = creature({{"Dash", 250}});
  save(c);
  frame();
  EXPECT_EQ(label(0).text, "Dash \n Available");
  EXPECT_EQ(label(0).color, kWhite);
  press(0);
  frame();
  EXPECT_EQ(label(0).text, "Dash \n Reloading");
  EXPECT_EQ(label(0).color, kRed);
  frame(15);
  EXPECT_EQ(label(0).text, "Dash \n Available");
  EXPECT_EQ(label(0).color, kWhite);
}

TEST_F(SkillPanel, FollowsTheSavedCreatureInTheSameFrame) {
  PanelTestCreature* three = creature({{"Jump (Low)", 3600}, {"Jump (Default)", 6500}, {"Wave", 10500}});
  PanelTestCreature* two = creature({{"Go to portal", 3600}, {"Exit the portal", 3600}});
  PanelTestCreature* none = creature({});
  save(three);
  frame();
  EXPECT_EQ(shownRows(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(label(2).text, "Wave \n Available");

  save(two);
  frame();
  EXPECT_EQ(shownRows(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(label(0).text, "Go to portal \n Available");
  EXPECT_EQ(label(1).text, "Exit the portal \n Available");

  save(none);
  frame();
  EXPECT_EQ(shownRows(), (std::vector<bool>{false, false, false}));

  // A saved object without skills at all, then one that is destroyed.
  save(cam);
  frame();
  EXPECT_EQ(shownRows(), (std::vector<bool>{false, false, false}));
  save(two);
  frame();
  hv::destroy(&two->sceneObject());
  frame();
  EXPECT_EQ(shownRows(), (std::vector<bool>{false, false, false}));
}

TEST_F(SkillPanel, NothingSavedShowsNoRowsAndPressesDoNothing) {
  PanelTestCreature* c = creature({{"Dash", 250}});
  save(nullptr);
  frame();
  EXPECT_EQ(shownRows(), (std::vector<bool>{false, false, false}));
  press(0);
  EXPECT_EQ(c->uses[0], 0);
  EXPECT_FALSE(c->list[0]->isReload);

  // Pressing a row beyond the saved creature's skills does nothing either.
  save(c);
  frame();
  press(2);
  EXPECT_EQ(c->uses[0], 0);
}

}  // namespace

// A creature that swaps its whole skill array at run time (the B-type bear replaces
// "Create B-type" with "Noise wave" on its first frame): the panel reads the new
// array that frame, and a press uses the new record, never the old one.
TEST_F(SkillPanel, ASwappedSkillArrayShowsAndFiresTheNewSkill) {
  PanelTestCreature* c = creature({{"Create B-type", 10048}});
  save(c);
  frame();
  ASSERT_EQ(label(0).text, "Create B-type \n Available");
  std::shared_ptr<OBXSkillNode> old = c->list[0];
  c->list.clear();
  c->uses.clear();
  c->add("Noise wave", 5500);
  frame();
  EXPECT_EQ(label(0).text, "Noise wave \n Available");
  EXPECT_EQ(shownRows(), (std::vector<bool>{true, false, false}));
  press(0);
  EXPECT_EQ(c->uses[0], 1);
  EXPECT_FALSE(old->isReload) << "the replaced record is left alone";
  frame();
  EXPECT_EQ(label(0).text, "Noise wave \n Reloading");
}
