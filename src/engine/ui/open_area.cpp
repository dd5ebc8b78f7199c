/*
 * Turns the visible graphics into upright screen rectangles, then searches the gaps between them
 * for the biggest free one. The search is exhaustive over edge coordinates, so its cost rests on
 * first dropping contained rectangles and capping the rest. Nothing is kept between calls: each
 * one starts from the interface as it is now.
 */
#include "engine/ui/open_area.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/ui/ui_system.h"

namespace hv {

namespace {

float area(const ui::Rect& r) { return r.size.x * r.size.y; }

// Bounds all four transformed corners, since a rotation can make any of them the extreme: a 100 by
// 100 square turned 45 degrees gives about 141 by 141.
ui::Rect screenBounds(const ui::RectTransform& r) {
  const ui::Rect local = r.rect();
  const ui::Affine2 m = r.localToScreen();
  const Vec2 corners[] = {m.apply(local.min), m.apply({local.max().x, local.min.y}), m.apply(local.max()),
                          m.apply({local.min.x, local.max().y})};
  Vec2 lo = corners[0], hi = corners[0];
  for (const Vec2& c : corners) {
    lo = glm::min(lo, c);
    hi = glm::max(hi, c);
  }
  return {lo, hi - lo};
}

// Equal rectangles count as inside, so duplicates collapse to one in coveredRects.
bool inside(const ui::Rect& a, const ui::Rect& b) {  // a within b
  return a.min.x >= b.min.x && a.min.y >= b.min.y && a.max().x <= b.max().x && a.max().y <= b.max().y;
}

// Strict comparisons let rectangles share an edge; candidates in largest() are built from covered
// edges and would otherwise be rejected.
bool overlaps(const ui::Rect& a, const ui::Rect& b) {
  return a.min.x < b.max().x && b.min.x < a.max().x && a.min.y < b.max().y && b.min.y < a.max().y;
}

}  // namespace

std::vector<ui::Rect> OpenArea::coveredRects(const UiSystem& ui) {
  std::vector<ui::Rect> all;
  const Vec2 screen = ui.screenSize();
  const float minPicture = kMinPictureFraction * screen.x * screen.y;
  for (ui::Graphic* g : ui.graphicsInOrder(false)) {
    // The two alphas multiply, so 0.1 and 0.05 give 0.005 and the graphic is skipped.
    if (!g->sceneObject().activeInHierarchy() || g->color.a * g->tint.a <= 0.01f) continue;
    if (ui::RectTransform* r = g->rectTransform()) {
      const ui::Rect b = screenBounds(*r);
      if (b.size.x > 0 && b.size.y > 0 && (g->raycastTarget || area(b) >= minPicture)) all.push_back(b);
    }
  }
  // Largest first, so a rectangle is checked only against bigger ones.
  std::stable_sort(all.begin(), all.end(),
                   [](const ui::Rect& a, const ui::Rect& b) { return area(a) > area(b); });
  std::vector<ui::Rect> kept;
  for (const ui::Rect& r : all)
    if (std::none_of(kept.begin(), kept.end(), [&](const ui::Rect& k) { return inside(r, k); }))
      kept.push_back(r);
  return kept;
}

ui::Rect OpenArea::largest(ui::Rect screen, std::vector<ui::Rect> covered) {
  // Only what lies on the screen counts.
  std::vector<ui::Rect> clipped;
  for (const ui::Rect& c : covered) {
    const Vec2 lo = glm::max(c.min, screen.min), hi = glm::min(c.max(), screen.max());
    // Rectangles off the screen, or only touching its border, have no positive extent here and
    // drop out.
    if (hi.x > lo.x && hi.y > lo.y) clipped.push_back({lo, hi - lo});
  }
  std::stable_sort(clipped.begin(), clipped.end(),
                   [](const ui::Rect& a, const ui::Rect& b) { return area(a) > area(b); });
  // Sorting first makes the cap discard the smallest. With 40 rectangles an axis has at most 82
  // coordinates, or 3321 pairs, hence about 11 million candidates.
  if (clipped.size() > kMaxCovered) clipped.resize(kMaxCovered);

  // A largest open rectangle has each side on the screen's edge or on a covered
  // rectangle's edge: try every such choice.
  std::vector<float> xs{screen.min.x, screen.max().x}, ys{screen.min.y, screen.max().y};
  for (const ui::Rect& c : clipped) {
    xs.insert(xs.end(), {c.min.x, c.max().x});
    ys.insert(ys.end(), {c.min.y, c.max().y});
  }
  // Ascending, distinct coordinates give every candidate a positive size and let the innermost
  // loop stop at the first overlap.
  for (auto* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  const Vec2 mid = screen.center();
  ui::Rect best{screen.min, {0, 0}};
  float bestArea = 0, bestDist = 0;
  for (size_t x0 = 0; x0 < xs.size(); ++x0)
    for (size_t x1 = x0 + 1; x1 < xs.size(); ++x1)
      for (size_t y0 = 0; y0 < ys.size(); ++y0)
        for (size_t y1 = y0 + 1; y1 < ys.size(); ++y1) {
          const ui::Rect r{{xs[x0], ys[y0]}, {xs[x1] - xs[x0], ys[y1] - ys[y0]}};
          const float a = area(r);
          // The cheap area and distance tests run before the scan over all covered rectangles.
          if (a < bestArea) continue;
          const float dist = glm::length(r.center() - mid);
          if (a == bestArea && dist >= bestDist) continue;
          if (std::any_of(clipped.begin(), clipped.end(), [&](const ui::Rect& c) { return overlaps(r, c); }))
            break;  // taller ones from the same bottom overlap too
          best = r;
          bestArea = a;
          bestDist = dist;
        }
  // Also handles a fully covered screen, where bestArea is still 0.
  if (bestArea < area(screen) * kMinAreaFraction) return screen;
  return best;
}

ui::Rect OpenArea::of(const UiSystem& ui) { return largest({{0, 0}, ui.screenSize()}, coveredRects(ui)); }

}  // namespace hv
