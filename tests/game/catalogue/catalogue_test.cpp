// The catalogue grid, scrolling, choosing from the recent list and the preview.
#include <algorithm>
#include <cmath>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/catalogue/btn_up_to_down.h"
#include "game/catalogue/instance_btn.h"
#include "game/catalogue/set_array_mode_hud.h"
#include "game/catalogue/view_model.h"

using namespace Halvane;
using cattest::Catalogue;
using cattest::kLetters;
using cattest::kSeven;

namespace {

// How far a rotation is from none, in degrees.
float turnedDegrees(const hv::Quat& q) { return 2.f * std::acos(std::min(1.f, std::abs(q.w))) * 57.29578f; }
}  // namespace

// The same ten slots go through the cases in turn, so a slot that held a name must turn back to
// the red empty state by itself. Slot 2 reads "C" at offset 0 and "Empty ID" at offset 5.
TEST_F(Catalogue, SlotsShowTheCategoryWindowAtTheOffset) {
  lists->NPCArray = kSeven;
  lists->PropsArray = {{"T/G"}};
  lists->ArrayMode = ArraySPAWNLIST::NPC;
  std::vector<Instance_BTN*> slots;
  std::vector<hv::ui::Text*> labels;
  for (int i = 0; i < 10; ++i) {
    hv::ui::Text* label = nullptr;
    hv::ui::Button* b = labelledButton("Slot" + std::to_string(i), &label);
    // The slot sits on the button's own object, which is how press() below gets from a slot to its
    // Button.
    auto* slot = b->sceneObject().addComponent<Instance_BTN>();
    slot->SlotID = i;
    slots.push_back(slot);
    labels.push_back(label);
  }
  // Colour is part of the contract: white for a filled slot, red for an empty one.
  const hv::Color white(1, 1, 1, 1), red(1, 0, 0, 1);
  struct Case {
    int offset;
    // A slot shows entry offset + SlotID. At offset 5 slots 0 and 1 show "F" and "G", and slot 2
    // would need entry 7 of a list that ends at 6. Offset 999 leaves the whole grid empty.
    int names;
  } cases[] = {{0, 7}, {5, 2}, {999, 0}};
  for (const Case& c : cases) {
    lists->ArrayOffset = c.offset;
    // Slots pick up the new offset during a frame, so one has to run before the labels are read.
    ms();
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE("offset " + std::to_string(c.offset) + " slot " + std::to_string(i));
      if (i < c.names) {
        EXPECT_EQ(labels[i]->text, kLetters[c.offset + i]);
        EXPECT_EQ(labels[i]->color, white);
        ASSERT_NE(slots[i]->gettedItem.get(), nullptr);
        EXPECT_EQ(slots[i]->gettedItem.get()->name(), kLetters[c.offset + i]);
      } else {
        EXPECT_EQ(labels[i]->text, "Empty ID");
        EXPECT_EQ(labels[i]->color, red);
      }
    }
  }
  // A slot that went empty offers nothing: pressing it keeps the current choice,
  // whether there is one or not.
  EXPECT_EQ(slots[2]->gettedItem.get(), nullptr);
  // Invokes the click handlers directly and runs no frame, so the checks after a press see only
  // what the handler did at once.
  auto press = [&](int i) {
    slots[static_cast<size_t>(i)]->sceneObject().getComponent<hv::ui::Button>()->onClick.invoke();
  };
  // The grid is still at offset 999 from the last case, so slot 2 is empty for the next two
  // presses.
  press(2);
  EXPECT_EQ(SPAWN_lists::Selected(), nullptr);
  lists->SelectedInstance = {"T/G"};
  press(2);
  ASSERT_NE(SPAWN_lists::Selected(), nullptr);
  EXPECT_EQ(SPAWN_lists::Selected()->name(), "G");
  // Offset 1 puts entry 3, "D", in slot 2. The choice moves from "G" to "D", which shows that the
  // earlier presses were ignored because the slot was empty and not because the button was dead.
  lists->ArrayOffset = 1;
  ms();
  press(2);
  ASSERT_NE(SPAWN_lists::Selected(), nullptr);
  EXPECT_EQ(SPAWN_lists::Selected()->name(), "D");

  // An empty entry inside the list reads "Empty ID"; a category change keeps the offset.
  lists->NPCArray[1] = {};
  lists->ArrayOffset = 0;
  ms();
  EXPECT_EQ(labels[1]->text, "Empty ID");
  // The hole left in the list behaves like a slot past the end: "D" from the previous press
  // survives.
  press(1);
  EXPECT_EQ(SPAWN_lists::Selected()->name(), "D");
  auto* modes = world.createObject("Modes")->addComponent<SetArrayMode_HUD>();
  lists->ArrayOffset = 0;
  // PropsArray holds one entry, so slot 0 turns to "G" and slot 1 falls past the end, although the
  // NPC list still has seven entries.
  modes->SetProp_MODE();
  ms();
  EXPECT_EQ(lists->ArrayMode, ArraySPAWNLIST::Prop);
  EXPECT_EQ(labels[0]->text, "G");
  EXPECT_EQ(labels[1]->text, "Empty ID");
}

// A press takes up to five steps 100 ms apart, each with a click of the button's own sound. Going
// up stops at offset 0 with an extra sound, while going down stops moving at 999 but still clicks
// for the remaining steps.
TEST_F(Catalogue, ScrollPressesStepWithDelaysClampsAndClicks) {
  auto* up = world.createObject("Up")->addComponent<BTN_UpToDown>();
  auto* down = world.createObject("Down")->addComponent<BTN_UpToDown>();
  // Index 1 selects Click1, which differs from the Click3 heard at the top, so lastSound() can
  // tell the two apart.
  up->whatSoundPlayByCameraMain = down->whatSoundPlayByCameraMain = 1;
  // One moment after the press: the offset then, and the clicks counted since the press. Most
  // moments lie 5 ms before or after a step, so a step that comes early or late shows up.
  struct Point {
    int atMs;
    int offset;
    size_t clicks;
  };
  struct Case {
    const char* name;
    int start;
    bool pressUp;
    std::vector<Point> timeline;
    const char* lastSound;
  } cases[] = {
      {"up from 3: three steps, then the top sound",
       3,
       true,
       {{0, 3, 0}, {95, 3, 0}, {105, 2, 1}, {205, 1, 2}, {295, 1, 2}, {305, 0, 4}, {900, 0, 4}},
       "Sounds/Click3"},
      {"up at the top: only the top sound", 0, true, {{0, 0, 1}, {900, 0, 1}}, "Sounds/Click3"},
      {"down from 0: five steps over half a second",
       0,
       false,
       {{95, 0, 0},
        {105, 1, 1},
        {205, 2, 2},
        {305, 3, 3},
        {405, 4, 4},
        {495, 4, 4},
        {505, 5, 5},
        {900, 5, 5}},
       "Sounds/Click1"},
      {"down near the end: clamped at 999, still clicking",
       997,
       false,
       {{105, 998, 1}, {205, 999, 2}, {505, 999, 5}, {900, 999, 5}},
       "Sounds/Click1"},
  };
  // From 3, the steps at 100, 200 and 300 ms give offsets 2, 1 and 0. By 305 ms there are four
  // clicks, three for the steps and one for reaching the top. From 997, five steps would pass 999,
  // so the last three only click.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists->ArrayOffset = c.start;
    // clicks() is the number of voices playing now, not a running total. The difference works as a
    // count only while no voice ends during the case.
    const size_t before = clicks();
    (c.pressUp ? up : down)->callMethod(c.pressUp ? "ArraySetUp" : "ArraySetDown");
    int now = 0;
    for (const Point& p : c.timeline) {
      // Points hold absolute times, so each wait is the gap from the previous one and a timeline
      // must be in ascending order. A point at 0 ms runs no frame and checks what the call did
      // immediately.
      ms(p.atMs - now);
      now = p.atMs;
      EXPECT_EQ(lists->ArrayOffset, p.offset) << "at " << p.atMs << " ms";
      EXPECT_EQ(clicks() - before, p.clicks) << "at " << p.atMs << " ms";
    }
    EXPECT_EQ(lastSound(), c.lastSound);
    // The clicks last 5 s. The latest one starts at about 500 ms and ends near 5500, and by now
    // the case has run for 5900 ms.
    ms(5000);  // let the click voices end before the next case
  }
}

// Each press runs its own three steps, 40 ms apart. The first press moves at 40, 80 and 120 ms,
// the second, made at 20 ms, at 60, 100 and 140. Neither restarts or cancels the other, so
// together they make six steps and six clicks.
TEST_F(Catalogue, OverlappingScrollPressesRunIndependently) {
  auto* down = world.createObject("Down")->addComponent<BTN_UpToDown>();
  down->offsetScale = 3;
  down->delaySpeed = 40;
  down->ArraySetDown();
  ms(20);
  down->ArraySetDown();
  ms(25);  // 45 ms: the first press stepped once
  EXPECT_EQ(lists->ArrayOffset, 1);
  ms(20);  // 65 ms: the second one too
  EXPECT_EQ(lists->ArrayOffset, 2);
  // This reaches 265 ms, well past the last step at 140, so an extra step would show as an offset
  // above 6.
  ms(200);
  EXPECT_EQ(lists->ArrayOffset, 6);
  EXPECT_EQ(clicks(), 6u);
}

// Choosing from the recent row replaces the choice even when the button has nothing to offer. This
// is the opposite of an empty grid slot, which leaves the choice alone.
TEST_F(Catalogue, ChoosingFromTheRecentRow) {
  hv::SceneObject* live = world.createObject("Gone");
  // Entry 1 refers to a live object instead of a template path, so destroying that object leaves a
  // dead reference in the middle of the row.
  lists->lastSelectedList = {{"T/A"}, hv::TemplateRef(live), {"T/B"}};
  hv::destroy(live);
  ms();
  struct Case {
    int btnID;
    // IDs 0 and 2 are good entries on either side of the dead one at 1. IDs 3 and 6 lie past the
    // end of the three entries, and -1 lies before the start.
    const char* chosen;  // null: nothing
  } cases[] = {{0, "A"}, {2, "B"}, {1, nullptr}, {3, nullptr}, {6, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    // Starting from "G" each time makes a null result mean that the call cleared the choice, not
    // that there was none before.
    lists->SelectedInstance = {"T/G"};
    lists->callMethod("SelectByLastObjectList", c.btnID);
    hv::SceneObject* chosen = SPAWN_lists::Selected();
    if (c.chosen) {
      ASSERT_NE(chosen, nullptr) << c.btnID;
      EXPECT_EQ(chosen->name(), c.chosen);
    } else {
      EXPECT_EQ(chosen, nullptr) << c.btnID;
    }
  }
}

TEST_F(Catalogue, PreviewShowsTheWholeChoiceCentredAndFittedOrTheErrorModel) {
  auto tpl = [&](const char* path, const char* object) {
    world.templates().registerSource(path, std::string(R"({"format": 1, "object": )") + object + "}");
    return hv::TemplateRef(path);
  };
  // This template has a mesh but no renderer: the preview takes only the mesh and draws it with
  // its own renderer.
  lists->ErrorModel =
      tpl("P/Error", R"({"name": "Error", "components": [{"type": "MeshFilter", "mesh": "builtin:Cube"}]})");
  // Parts spread out and nested, with what must stay out of the preview: an inactive
  // part, a switched-off renderer, and components that think or move.
  const hv::TemplateRef figure = tpl("P/Figure", R"({"name": "Figure",
      "components": [{"type": "MeshFilter", "mesh": "builtin:Sphere"}, {"type": "MeshRenderer"},
                     {"type": "Rigidbody"}, {"type": "BoxCollider"}],
      "children": [
        {"name": "Body", "position": [0, 6, 0], "components": [{"type": "MeshFilter", "mesh": "builtin:Capsule"},
                                                                {"type": "MeshRenderer"}, {"type": "AudioSource"}],
         "children": [{"name": "Hand", "position": [4, 0, 0], "scale": [2, 2, 2],
                       "components": [{"type": "MeshFilter", "mesh": "builtin:Cylinder"}, {"type": "MeshRenderer"}]}]},
        {"name": "Cape", "position": [0, 3, -1], "components": [{"type": "SkinnedMeshRenderer", "sharedMesh": "builtin:Cone"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "MeshFilter", "mesh": "builtin:Plane"}, {"type": "MeshRenderer"}]},
        {"name": "Off", "components": [{"type": "MeshFilter", "mesh": "builtin:Plane"}, {"type": "MeshRenderer", "enabled": false}]}]})");
  // Has an object and a child but no mesh anywhere, so it is a valid choice with nothing to draw.
  const hv::TemplateRef bare = tpl("P/Bare", R"({"name": "Bare", "children": [{"name": "A"}]})");

  hv::SceneObject* view = world.createObject("Preview");
  view->setLayer(5);
  auto* filter = view->addComponent<hv::MeshFilter>();
  // Starts with a mesh that neither the error model nor the figure uses, so finding the cube later
  // proves it was replaced.
  filter->mesh.path = "builtin:Quad";
  auto* own = view->addComponent<hv::MeshRenderer>();
  auto* preview = view->addComponent<ViewModel>();
  preview->fitDiagonal = 2.5f;
  EXPECT_EQ(ViewModel::ViewModelStatic.get(), preview);

  ms(5);
  EXPECT_EQ(filter->mesh.path, "builtin:Cube") << "nothing chosen: the error model";
  const float turned5 = turnedDegrees(view->transform().localRotation());
  ms(5);
  // turnedDegrees() folds angles above 180 back down, so "greater than before" only means "turned
  // further" while the total turn stays below half a circle, as it must over these 10 ms.
  EXPECT_GT(turnedDegrees(view->transform().localRotation()), turned5 + 0.5f) << "keeps turning";
  // The error model goes on the preview's own filter and renderer, while a chosen object becomes a
  // child copy.
  EXPECT_EQ(view->transform().childCount(), 0u);

  // Every renderer under the preview, with its mesh's box in the preview's own space.
  struct Part {
    std::string mesh;
    hv::Vec3 at;  // relative to the copy's root, in the template's units
  };
  // Collects the enabled renderers below the preview and the box around them all. With no parts,
  // lo and hi keep their inverted start values and mean nothing.
  auto shown = [&](hv::Vec3& lo, hv::Vec3& hi) {
    std::vector<Part> parts;
    lo = hv::Vec3(1e30f), hi = hv::Vec3(-1e30f);
    // Measuring in the preview's own space cancels its steady turning, which would otherwise
    // change the size of an axis-aligned box from frame to frame.
    const hv::Mat4 toPreview = view->transform().worldToLocalMatrix();
    for (hv::MeshRenderer* r : view->getComponentsInChildren<hv::MeshRenderer>()) {
      if (r == own || !r->enabled()) continue;
      hv::SceneObject& o = r->sceneObject();
      EXPECT_EQ(o.layer(), 5) << o.name();
      for (const auto& c : o.components())
        EXPECT_TRUE(dynamic_cast<hv::MeshFilter*>(c.get()) || dynamic_cast<hv::MeshRenderer*>(c.get()))
            << o.name() << " carries more than its mesh";
      auto mesh = r->drawnMesh();
      if (!mesh) {
        ADD_FAILURE() << o.name() << " draws no mesh";
        continue;
      }
      const hv::Mat4 m = toPreview * o.transform().localToWorldMatrix();
      // Bits 0, 1 and 2 of i choose the high or low side in x, y and z: i = 5 takes b.x, a.y, b.z.
      // All eight corners are needed because a rotated part's extremes can come from any of them.
      for (int i = 0; i < 8; ++i) {
        const hv::Vec3 a = mesh->boundsMin(), b = mesh->boundsMax();
        const hv::Vec3 p(m * hv::Vec4(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z, 1));
        lo = glm::min(lo, p), hi = glm::max(hi, p);
      }
      const hv::Transform& root = view->transform().child(0);
      // Going back through the copy's root removes the centring and fitting, so positions compare
      // directly with the numbers in the template.
      const hv::Vec3 at(root.worldToLocalMatrix() * hv::Vec4(o.transform().position(), 1));
      // The cone is a SkinnedMeshRenderer in the template, yet its mesh is read from a MeshFilter,
      // so the copy has to carry one for it.
      parts.push_back({o.getComponent<hv::MeshFilter>()->mesh.path, at});
    }
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.mesh < b.mesh; });
    return parts;
  };

  lists->SelectedInstance = figure;
  preview->CheckBroObject();
  ms();
  EXPECT_EQ(preview->bro.get(), figure.get());
  EXPECT_FALSE(own->enabled()) << "the error model's renderer stays off while the choice shows";
  hv::Vec3 lo, hi;
  std::vector<Part> parts = shown(lo, hi);
  // Sorted by mesh name, as shown() returns them. The cylinder's place adds up its parents: Body
  // at (0, 6, 0) plus Hand at (4, 0, 0). The two planes are missing because one part is inactive
  // and the other's renderer is off.
  const std::vector<Part> expected = {{"builtin:Capsule", {0, 6, 0}},
                                      {"builtin:Cone", {0, 3, -1}},
                                      {"builtin:Cylinder", {4, 6, 0}},
                                      {"builtin:Sphere", {0, 0, 0}}};
  ASSERT_EQ(parts.size(), expected.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(expected[i].mesh);
    EXPECT_EQ(parts[i].mesh, expected[i].mesh);
    EXPECT_NEAR(glm::length(parts[i].at - expected[i].at), 0.f, 1e-3f) << "arranged as in the template";
  }
  EXPECT_NEAR(glm::length((lo + hi) * 0.5f), 0.f, 1e-3f) << "centred on the preview";
  EXPECT_NEAR(glm::length(hi - lo), preview->fitDiagonal, 1e-3f) << "scaled to fit";

  // Chosen again, or chosen another way (the recent row): one copy, rebuilt only on a change.
  hv::Transform* copy = &view->transform().child(0);
  preview->CheckBroObject();
  ms();
  EXPECT_EQ(view->transform().childCount(), 1u);
  EXPECT_EQ(&view->transform().child(0), copy);

  struct Step {
    const char* what;
    hv::TemplateRef chosen;
    bool model;  // false: the error model
  } steps[] = {
      {"nothing to draw", bare, false}, {"back to the figure", figure, true}, {"cleared", {}, false}};
  // No step calls CheckBroObject(): the preview has to notice the changed choice during its own
  // frames.
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    lists->SelectedInstance = st.chosen;
    ms(2);
    EXPECT_EQ(own->enabled(), !st.model);
    EXPECT_EQ(shown(lo, hi).size(), st.model ? expected.size() : 0u);
    // An upper bound, because what matters is that switching never piles up copies. The line above
    // already checks that nothing of an old copy is still drawn.
    EXPECT_LE(view->transform().childCount(), 1u);
    if (!st.model) {
      EXPECT_EQ(filter->mesh.path, "builtin:Cube");
    }
  }
}
