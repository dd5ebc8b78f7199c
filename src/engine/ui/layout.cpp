#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace hv::ui {

HV_REGISTER_COMPONENT(GridLayout);
HV_REGISTER_COMPONENT(StackLayout);
HV_REGISTER_COMPONENT(DockPanel);
HV_REGISTER_COMPONENT(DockLayout);

namespace {

constexpr float kEps = 0.01f;
// The most of a portrait screen's height one panel alone may take in the sheet.
constexpr float kSheetAlone = 0.6f;

// The children a layout moves: active, anchored at one point.
std::vector<RectTransform*> laidOutChildren(SceneObject& o) {
  std::vector<RectTransform*> out;
  for (Transform* t : o.transform().children()) {
    SceneObject& child = t->sceneObject();
    if (!child.activeSelf()) continue;
    RectTransform* rt = child.getComponent<RectTransform>();
    if (rt && rt->anchorMin == rt->anchorMax) out.push_back(rt);
  }
  return out;
}

// Top-left placement in the parent's rectangle, y down from its top.
void placeTopLeft(RectTransform& rt, Vec2 offset, Vec2 size) {
  rt.anchorMin = rt.anchorMax = Vec2(0, 1);
  rt.pivot = Vec2(0, 1);
  rt.anchoredPosition = Vec2(offset.x, -offset.y);
  rt.sizeDelta = size;
}

bool overlaps(const Rect& a, const Rect& b, float gap) {
  return a.min.x < b.max().x + gap - kEps && b.min.x < a.max().x + gap - kEps &&
         a.min.y < b.max().y + gap - kEps && b.min.y < a.max().y + gap - kEps;
}

bool inside(const Rect& r, const Rect& outer) {
  return r.min.x >= outer.min.x - kEps && r.min.y >= outer.min.y - kEps &&
         r.max().x <= outer.max().x + kEps && r.max().y <= outer.max().y + kEps;
}

}  // namespace

float GridLayout::arrange(float width) {
  auto kids = laidOutChildren(sceneObject());
  if (kids.empty()) return 0;
  const int n = static_cast<int>(kids.size());
  int cols = static_cast<int>(std::floor((width + spacing) / (std::max(cellMinSize.x, 1.f) + spacing)));
  cols = std::clamp(cols, 1, std::max(1, std::min(maxColumns, n)));
  const float cw = (width - spacing * static_cast<float>(cols - 1)) / static_cast<float>(cols);
  const int rows = (n + cols - 1) / cols;
  for (int i = 0; i < n; ++i)
    placeTopLeft(*kids[i], Vec2((i % cols) * (cw + spacing), (i / cols) * (cellMinSize.y + spacing)),
                 Vec2(cw, cellMinSize.y));
  return rows * cellMinSize.y + static_cast<float>(rows - 1) * spacing;
}

void GridLayout::reflect(ClassBuilder<GridLayout>& c) {
  c.field("cellMinSize", &GridLayout::cellMinSize)
      .field("spacing", &GridLayout::spacing)
      .field("maxColumns", &GridLayout::maxColumns);
}

float StackLayout::arrange(float width) {
  float y = padding;
  bool any = false;
  const float inner = std::max(0.f, width - 2 * padding);
  for (RectTransform* rt : laidOutChildren(sceneObject())) {
    const float h = DockLayout::measure(rt->sceneObject(), inner).y;
    placeTopLeft(*rt, Vec2(padding, y), Vec2(inner, h));
    y += h + spacing;
    any = true;
  }
  return (any ? y - spacing : y) + padding;
}

void StackLayout::reflect(ClassBuilder<StackLayout>& c) {
  c.field("padding", &StackLayout::padding).field("spacing", &StackLayout::spacing);
}

void DockPanel::reflect(ClassBuilder<DockPanel>& c) {
  c.field("edge", &DockPanel::edge)
      .field("order", &DockPanel::order)
      .field("anchor", &DockPanel::anchor)
      .field("foldable", &DockPanel::foldable)
      .field("tab", &DockPanel::tab)
      .field("stretchInSheet", &DockPanel::stretchInSheet)
      .field("sheetInPortrait", &DockPanel::sheetInPortrait);
}

Vec2 DockLayout::measure(SceneObject& o, float width) {
  RectTransform* rt = o.getComponent<RectTransform>();
  if (!rt) return Vec2(0, 0);
  const float w = width > 0 ? width : rt->sizeDelta.x;
  if (auto* stack = o.getComponent<StackLayout>()) return Vec2(w, stack->arrange(w));
  if (auto* grid = o.getComponent<GridLayout>()) return Vec2(w, grid->arrange(w));
  return Vec2(w, rt->sizeDelta.y);
}

void DockLayout::fold(SceneObject& panel) {
  panel.setActive(false);
  if (auto* d = panel.getComponent<DockPanel>()) {
    if (SceneObject* t = d->tab.get()) t->setActive(true);
    d->autoFolded_ = false;
    d->wasActive_ = false;
  }
}

void DockLayout::open(SceneObject& panel) {
  panel.setActive(true);
  if (auto* d = panel.getComponent<DockPanel>()) {
    if (SceneObject* t = d->tab.get()) t->setActive(false);
    d->openedAt_ = ++clock_;
    d->wasActive_ = true;
    d->autoFolded_ = false;
  }
}

bool DockLayout::placeColumn(std::vector<Item*>& column, const Rect& safe, bool right, float bottom,
                             float maxWidth) {
  const float x0 = right ? safe.max().x : safe.min.x;
  float colX = x0, colW = 0, y = safe.max().y;
  bool colHasItems = false;
  for (Item* it : column) {
    const Vec2 size = measure(it->rt->sceneObject(), 0);
    if (y - size.y < bottom - kEps && colHasItems) {
      colX += right ? -(colW + spacing) : colW + spacing;
      colW = 0;
      y = safe.max().y;
    }
    if (y - size.y < bottom - kEps) return false;
    it->rect = Rect{Vec2(right ? colX - size.x : colX, y - size.y), size};
    y -= size.y + spacing;
    colW = std::max(colW, size.x);
    colHasItems = true;
  }
  return std::fabs(colX - x0) + colW <= maxWidth + kEps;
}

bool DockLayout::placeFree(Item& item, const Rect& safe, const std::vector<Rect>& taken) const {
  Vec2 size = measure(item.rt->sceneObject(), 0);
  if (size.x > safe.size.x) size = measure(item.rt->sceneObject(), safe.size.x);
  if (size.x > safe.size.x + kEps || size.y > safe.size.y + kEps) return false;
  const Vec2 preferred = safe.min + item.dock->anchor * (safe.size - size);
  std::vector<float> xs{safe.min.x, safe.max().x - size.x, preferred.x};
  std::vector<float> ys{safe.min.y, safe.max().y - size.y, preferred.y};
  for (const Rect& r : taken) {
    xs.push_back(r.max().x + spacing);
    xs.push_back(r.min.x - spacing - size.x);
    ys.push_back(r.max().y + spacing);
    ys.push_back(r.min.y - spacing - size.y);
  }
  bool found = false;
  float best = 0;
  for (float x : xs)
    for (float y : ys) {
      const Rect r{Vec2(x, y), size};
      if (!inside(r, safe)) continue;
      if (std::any_of(taken.begin(), taken.end(), [&](const Rect& t) { return overlaps(r, t, spacing); }))
        continue;
      const Vec2 d = r.min - preferred;
      const float score = d.x * d.x + d.y * d.y;
      if (!found || score < best) {
        best = score;
        item.rect = r;
        found = true;
      }
    }
  return found;
}

DockPanel* DockLayout::tryArrange(std::vector<Item>& items, const Rect& safe) {
  const bool portrait = safe.size.y > safe.size.x;
  std::vector<Item*> left, right, free;
  for (Item& it : items) {
    const DockEdge edge = portrait && it.dock->sheetInPortrait ? DockEdge::Right : it.dock->edge;
    (edge == DockEdge::Left ? left : edge == DockEdge::Right ? right : free).push_back(&it);
  }
  auto byOrder = [](Item* a, Item* b) { return a->dock->order < b->dock->order; };
  std::stable_sort(left.begin(), left.end(), byOrder);
  std::stable_sort(right.begin(), right.end(), byOrder);
  // What joins the sheet only in portrait goes on top of the sheet's own panels.
  std::stable_partition(right.begin(), right.end(), [](Item* it) { return !it->dock->sheetInPortrait; });
  std::stable_sort(free.begin(), free.end(), byOrder);
  std::vector<Rect> taken;
  if (portrait) {
    // The right edge becomes a sheet along the bottom, stacked upwards.
    float y = safe.min.y;
    for (Item* it : right) {
      const bool across = it->dock->stretchInSheet;
      const Vec2 size = measure(it->rt->sceneObject(), across ? safe.size.x : 0);
      it->rect = Rect{Vec2(across ? safe.min.x : safe.min.x + (safe.size.x - size.x) / 2, y), size};
      y += size.y + spacing;
    }
    const float sheetTop = right.empty() ? safe.min.y : y;
    // One panel alone (with the tabs and bars beside it) may take more than the
    // sheet's share, so that it can open at all on a short screen; the column
    // above then has less.
    const float sheetHeight = sheetTop - spacing - safe.min.y;
    const auto panelsInSheet =
        std::count_if(right.begin(), right.end(), [](Item* it) { return it->dock->foldable; });
    const float limit = panelsInSheet <= 1 ? std::max(sheetShare, kSheetAlone) : sheetShare;
    if (!right.empty() && sheetHeight > limit * safe.size.y + kEps) return right.back()->dock;
    const float above = safe.max().y - sheetTop;
    if (!placeColumn(left, safe, false, safe.max().y - columnShare * above, safe.size.x))
      return left.back()->dock;
    openArea_ = Rect{Vec2(safe.min.x, sheetTop), Vec2(safe.size.x, std::max(0.f, above))};
  } else {
    if (!placeColumn(left, safe, false, safe.min.y, sideShare * safe.size.x)) return left.back()->dock;
    if (!placeColumn(right, safe, true, safe.min.y, sideShare * safe.size.x)) return right.back()->dock;
    float x0 = safe.min.x, x1 = safe.max().x;
    for (Item* it : left) x0 = std::max(x0, it->rect.max().x + spacing);
    for (Item* it : right) x1 = std::min(x1, it->rect.min.x - spacing);
    openArea_ = Rect{Vec2(x0, safe.min.y), Vec2(std::max(0.f, x1 - x0), safe.size.y)};
  }
  for (Item* it : left) taken.push_back(it->rect);
  for (Item* it : right) taken.push_back(it->rect);
  for (Item* it : free) {
    if (!placeFree(*it, safe, taken)) return it->dock;
    taken.push_back(it->rect);
  }
  return nullptr;
}

void DockLayout::arrange() {
  Canvas* canvas = sceneObject().getComponent<Canvas>();
  if (!canvas) return;
  std::vector<DockPanel*> panels;
  for (Transform* t : transform().children())
    if (auto* d = t->sceneObject().getComponent<DockPanel>()) panels.push_back(d);
  // Tabs belong to their panel: shown exactly while it is folded.
  std::map<const SceneObject*, DockPanel*> ownerOfTab;
  for (DockPanel* d : panels)
    if (SceneObject* tab = d->tab.get()) ownerOfTab[tab] = d;
  // A panel that has just been shown is the newest; those shown from the start
  // share stamp 0 and fold from the end of their edge. A panel the layout folded
  // counts as open again each time, so it comes back once there is room; one the
  // player folded stays folded.
  std::map<DockPanel*, bool> open;
  for (DockPanel* d : panels) {
    if (ownerOfTab.count(&d->sceneObject())) continue;
    const bool on = d->sceneObject().activeSelf();
    // The layout switches panels only at the end of an arrangement, so a change
    // seen here was made by someone else: a button, the game.
    if (on && !d->wasActive_) {
      if (clock_ > 0) d->openedAt_ = ++clock_;
      d->autoFolded_ = false;
    }
    if (!on && d->wasActive_) d->autoFolded_ = false;
    open[d] = on || d->autoFolded_;
  }
  if (clock_ == 0) clock_ = 1;
  Rect safe = canvas->safeRect();
  safe.min += Vec2(margin, margin);
  safe.size = glm::max(safe.size - Vec2(2 * margin, 2 * margin), Vec2(0, 0));

  std::vector<Item> items;
  for (size_t attempt = 0; attempt <= panels.size(); ++attempt) {
    items.clear();
    for (DockPanel* d : panels) {
      auto owner = ownerOfTab.find(&d->sceneObject());
      const bool shown = owner != ownerOfTab.end() ? !open[owner->second] : open[d];
      if (!shown) continue;
      if (RectTransform* rt = d->sceneObject().getComponent<RectTransform>()) items.push_back({d, rt, {}});
    }
    DockPanel* failed = tryArrange(items, safe);
    if (!failed) break;
    // Fold the least recently opened panel that may fold: in the failed column
    // (in portrait the column and the sheet share the height, so in either), or
    // anywhere when a panel of the middle found no room.
    const bool portrait = safe.size.y > safe.size.x;
    DockPanel* victim = nullptr;
    for (DockPanel* d : panels) {
      const auto it = open.find(d);
      if (!d->foldable || it == open.end() || !it->second) continue;
      if (failed->edge != DockEdge::Free && d->edge != failed->edge &&
          (!portrait || d->edge == DockEdge::Free))
        continue;
      if (!victim || d->openedAt_ < victim->openedAt_ ||
          (d->openedAt_ == victim->openedAt_ && d->order > victim->order))
        victim = d;
    }
    if (!victim) break;  // nothing left to fold: place what could be placed
    open[victim] = false;
  }
  // Only what changes is switched, so nothing is enabled and disabled every frame.
  for (DockPanel* d : panels) {
    const auto it = open.find(d);
    if (it == open.end()) continue;
    const bool on = it->second;
    SceneObject& o = d->sceneObject();
    if (o.activeSelf() && !on) d->autoFolded_ = true;
    if (on) d->autoFolded_ = false;
    if (o.activeSelf() != on) o.setActive(on);
    if (SceneObject* tab = d->tab.get())
      if (tab->activeSelf() == on) tab->setActive(!on);
  }
  for (Item& it : items) {
    if (!it.rt->sceneObject().activeSelf()) continue;
    it.rt->anchorMin = it.rt->anchorMax = it.rt->pivot = Vec2(0, 0);
    it.rt->anchoredPosition = it.rect.min;
    it.rt->sizeDelta = it.rect.size;
    measure(it.rt->sceneObject(), it.rect.size.x);
  }
  for (DockPanel* d : panels) d->wasActive_ = d->sceneObject().activeSelf();
}

void DockLayout::reflect(ClassBuilder<DockLayout>& c) {
  c.field("margin", &DockLayout::margin)
      .field("spacing", &DockLayout::spacing)
      .field("sideShare", &DockLayout::sideShare)
      .field("sheetShare", &DockLayout::sheetShare)
      .field("columnShare", &DockLayout::columnShare);
}

}  // namespace hv::ui
