#pragma once
// Layout helpers for a canvas in density units: stacks and grids inside a panel,
// and docking of a canvas's panels along its edges, in its free middle or, in
// portrait, in a sheet along the bottom, so that the panels fit the safe area and
// never overlap. Panels that do not fit fold away to their tab (or close, when
// they have none), the one opened least recently first, and come back by
// themselves once there is room again (a rotation, a smaller interface scale);
// a panel the player folded stays folded until the player opens it.
//
// A layout only moves and sizes children that are anchored at one point
// (anchorMin == anchorMax); stretched children follow their parent by themselves.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "engine/ui/ui.h"

namespace hv::ui {

// Children in rows of equal cells, as many columns as fit cells of at least
// cellMinSize.x (at most maxColumns), each cellMinSize.y high.
class GridLayout : public Component {
  HV_CLASS(GridLayout, Component)
 public:
  Vec2 cellMinSize{96, 48};
  float spacing = 6;
  int32_t maxColumns = 4;
  // Places the children across `width` and returns the height they take.
  float arrange(float width);
  static void reflect(ClassBuilder<GridLayout>& c);
};

// Children top to bottom, each across the whole width inside the padding. A
// child's height is its own, or its grid's or stack's at that width.
class StackLayout : public Component {
  HV_CLASS(StackLayout, Component)
 public:
  float padding = 8;
  float spacing = 6;
  float arrange(float width);
  static void reflect(ClassBuilder<StackLayout>& c);
};

// Where a panel docks: a column along the left or right edge, or the free middle
// (placed as near as it can be to `anchor`, fractions of the safe area). In
// portrait the right edge is a sheet along the bottom, its panels across the width.
enum class DockEdge : uint8_t { Left, Right, Free };

class DockPanel : public Component {
  HV_CLASS(DockPanel, Component)
 public:
  DockEdge edge = DockEdge::Free;
  int32_t order = 0;  // along the edge, top (or bottom of the sheet) first
  Vec2 anchor{0.5f, 0.5f};
  // The layout may fold it when space runs out: hide it and show its tab.
  bool foldable = false;
  Ref<SceneObject> tab;  // shown while folded; empty: folding closes it
  // In the portrait sheet: across the whole width (panels) or at its own width,
  // centred (tabs, bars).
  bool stretchInSheet = true;
  // In portrait, joins the bottom sheet whatever its edge, on top of the sheet's
  // own panels (a bar that would find no room at the top there).
  bool sheetInPortrait = false;
  static void reflect(ClassBuilder<DockPanel>& c);

 private:
  friend class DockLayout;
  uint64_t openedAt_ = 0;
  bool wasActive_ = false;
  bool autoFolded_ = false;  // folded by the layout, not by the player
};

// On a canvas: arranges the canvas's DockPanel children after every frame's updates.
class DockLayout : public Component {
  HV_CLASS(DockLayout, Component)
 public:
  float margin = 8;           // from the safe area's edges
  float spacing = 8;          // between panels
  float sideShare = 0.45f;    // landscape: most of the width one side column may take
  float sheetShare = 0.45f;   // portrait: most of the height the bottom sheet may take
  float columnShare = 0.75f;  // portrait: most of the height above the sheet the left column may take

  void lateUpdate() override { arrange(); }
  void arrange();
  // Folds a panel (hides it, shows its tab) or opens it (and hides its tab); an
  // opened panel counts as the most recent, so it is the last to fold again.
  void fold(SceneObject& panel);
  void open(SceneObject& panel);
  // The view left free between the side columns (landscape) or above the sheet
  // (portrait), in canvas units, as of the last arrangement.
  Rect openArea() const { return openArea_; }
  // Size a child takes at `width` (<= 0: its own width).
  static Vec2 measure(SceneObject& o, float width);
  static void reflect(ClassBuilder<DockLayout>& c);

 private:
  struct Item {
    DockPanel* dock;
    RectTransform* rt;
    Rect rect;
  };
  // One attempt: places every open panel; the panel that did not fit, or null.
  DockPanel* tryArrange(std::vector<Item>& items, const Rect& safe);
  bool placeColumn(std::vector<Item*>& column, const Rect& safe, bool right, float bottom, float maxWidth);
  bool placeFree(Item& item, const Rect& safe, const std::vector<Rect>& taken) const;
  uint64_t clock_ = 0;
  Rect openArea_;
};

}  // namespace hv::ui

HV_ENUM_NAMES(hv::ui::DockEdge, {"Left", hv::ui::DockEdge::Left}, {"Right", hv::ui::DockEdge::Right},
              {"Free", hv::ui::DockEdge::Free})
