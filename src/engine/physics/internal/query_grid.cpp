#include "engine/physics/internal/query_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/object.h"

namespace hv::physics_detail {

// The grid's box from the colliders' boxes (by rank): it spans the fixed
// colliders (the map) with a margin, and what moves within it. A body far
// outside (one that fell through a floor and keeps falling, one thrown
// sky-high, a pose gone NaN) is kept in the list every query looks at instead:
// stretching the grid to it would make the cells so large that every query
// tests most of the world. False when no collider has a finite box; `fixed`
// is the fixed colliders' box (all NaN when there are none).
bool QueryGrid::gridBox(Bounds& all, Bounds& fixed) const {
  bool any = false, anyFixed = false;
  fixed = Bounds{Vec3(NAN), Vec3(NAN)};
  const size_t n = rankBox.size();
  for (size_t r = 0; r < n; ++r) {
    const Bounds& b = rankBox[r];
    if (!finiteBounds(b)) continue;
    if (!any) all = b, any = true;
    all.min = glm::min(all.min, b.min);
    all.max = glm::max(all.max, b.max);
    if (rankRoams[r]) continue;  // bodies and triggers roam
    if (!anyFixed) fixed = b, anyFixed = true;
    fixed.min = glm::min(fixed.min, b.min);
    fixed.max = glm::max(fixed.max, b.max);
  }
  if (anyFixed) {
    const Bounds room = roomAround(fixed);
    all.min = glm::max(all.min, room.min);
    all.max = glm::min(all.max, room.max);
  }
  return any;
}

// Once anything has gone beyond the fixed colliders' box (people walking out
// of the map's doors, a prop thrown out of a window), the grid takes in all
// the room around it at once and keeps it until the fixed colliders change:
// following each step of whoever is furthest out moved the grid's start,
// which has every collider's cells checked again, nearly every step in a
// crowd. `all` and `fixed` are what gridBox gave.
void QueryGrid::settleGridBox(Bounds& all, const Bounds& fixed) {
  if (!hasFixed(fixed)) {
    gridRoomy = false;
    return;
  }
  if (!sameBox(fixed, gridFixed)) gridRoomy = false;
  if (!sameBox(all, fixed)) gridRoomy = true;
  if (gridRoomy) all = roomAround(fixed);
}
// Not all inside the grid's box (or not finite): looked at by every query.
bool QueryGrid::outsideGrid(const Bounds& b) const {
  const Bounds& g = grid.all;
  const bool in = b.min.x >= g.min.x && b.min.y >= g.min.y && b.min.z >= g.min.z && b.max.x <= g.max.x &&
                  b.max.y <= g.max.y && b.max.z <= g.max.z;
  return !in;
}

// Builds the grid and the sphere lists from scratch.
void QueryGrid::rebuildGrid() {
  dirty = false;
  full = false;
  changedRanks.clear();
  if (orderDirty) {
    orderDirty = false;
    // Sorted as (sequence, slot) pairs side by side rather than by looking
    // each slot's sequence up in the slot table at every comparison.
    orderScratch.clear();
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i].c) orderScratch.push_back({cols[i].seq, static_cast<int>(i)});
    std::sort(orderScratch.begin(), orderScratch.end(),
              [](const SeqSlot& x, const SeqSlot& y) { return x.seq < y.seq; });
    order.clear();
    for (const SeqSlot& e : orderScratch) order.push_back(e.slot);
    hitBits.assign((order.size() + 63) / 64, 0);
    hitLo = SIZE_MAX;
    hitHi = 0;
  }
  const size_t nr = order.size();
  probes.resize(nr);
  probeOwners.resize(nr);
  rankColliders.assign((nr + 63) / 64 * 64, nullptr);
  rankObjects.assign((nr + 63) / 64 * 64, nullptr);
  rankBox.resize(nr);
  rankCap.resize(nr);
  rankRoams.resize(nr);
  rankStamp.assign(nr, 0);
  rankMoved.assign(nr, 0);
  rankLayer.assign(nr, RankLayer{~uint64_t{0}, 0});
  for (size_t r = 0; r < nr; ++r) {
    ColSlot& s = cols[order[r]];
    s.rank = static_cast<uint32_t>(r);
    probes[r] = probeOf(s);
    probeOwners[r] = {s.c, order[r], s.id, s.obj};
    rankColliders[r] = s.c;
    rankObjects[r] = s.obj;
    rankBox[r] = s.aabb;
    rankCap[r] = rayCapsuleOf(s);
    rankRoams[r] = s.body >= 0 || s.c->isTrigger;
  }
  Grid& g = grid;
  g.items.clear();
  g.big.clear();
  Bounds all, fixed;
  const bool any = gridBox(all, fixed);
  if (any) settleGridBox(all, fixed);
  gridFixed = fixed;
  if (!any) {
    g.n[0] = g.n[1] = g.n[2] = 0;
    g.start.assign(1, 0);
    g.end.clear();
    fewProbes.clear();
    fewRanks.clear();
    for (auto& b : fewBox) b.clear();
    for (auto& sc : sphereCells) sc.start.assign(1, 0), sc.probes.clear(), sc.ranks.clear();
    return;
  }
  g.all = all;
  gridCells(all, g.cell, g.n);
  g.invCell = 1.0f / g.cell;
  g.origin = g.all.min;
  // Each collider's cells, worked out once for both passes and the sphere lists.
  spans.resize(nr);
  outside.resize(nr);
  for (size_t r = 0; r < nr; ++r) {
    const Bounds& b = rankBox[r];
    cellRange(b, spans[r].lo, spans[r].hi);
    outside[r] = outsideGrid(b) ? 1 : 0;
  }
  for (size_t r = 0; r < nr; ++r)
    if (outside[r] || spans[r].cells() > 256) g.big.push_back(static_cast<int>(r));
  fillCells();
  rebuildSphereCells();
}

// The grid's cells from each collider's span, each cell with room to spare.
// Pass 1: counts. Pass 2: fill, each cell from the start of its room.
void QueryGrid::fillCells() {
  Grid& g = grid;
  const size_t cells =
      static_cast<size_t>(g.n[0]) * static_cast<size_t>(g.n[1]) * static_cast<size_t>(g.n[2]);
  const size_t nr = order.size();
  g.start.assign(cells + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t r = 0; r < nr; ++r) {
      const int* lo = spans[r].lo;
      const int* hi = spans[r].hi;
      if (outside[r] || spans[r].cells() > 256) continue;  // in grid.big
      for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int x = lo[0]; x <= hi[0]; ++x) {
            size_t ci = cellIndex(x, y, z);
            if (pass == 0)
              ++g.start[ci + 1];
            else
              g.items[g.end[ci]++] = static_cast<int32_t>(r);
          }
    }
    if (pass == 0) {
      for (size_t c = 0; c < cells; ++c) g.start[c + 1] = g.start[c] + cellRoom(g.start[c + 1]);
      g.items.assign(g.start[cells], -1);
      g.end.assign(g.start.begin(), g.start.end() - 1);
    }
  }
}

void QueryGrid::rebuildSphereCells() {
  const Grid& g = grid;
  const float half = g.cell * 0.5f;
  bool allAlive = true;
  sphereNy = sphereRows(g.all, g.cell, sphereTall);
  const size_t cells =
      static_cast<size_t>(g.n[0]) * static_cast<size_t>(sphereNy) * static_cast<size_t>(g.n[2]);
  // Each collider's list (-1: in grid.big, 2: one of the few large ones) and
  // centre cell, worked out once.
  const size_t nr = order.size();
  sphereList.resize(nr);
  sphereCell.resize(nr);
  sphereRowOf.resize(nr);
  spherePos.resize(nr);
  for (auto& sc : sphereCells) sc.start.assign(cells + 1, 0);
  fewProbes.clear();
  fewRanks.clear();
  for (auto& b : fewBox) b.clear();
  size_t large = 0;
  for (size_t r = 0; r < nr; ++r) {
    const ProbeOwner& o = probeOwners[r];
    if (ObjectTable::get(o.id) != o.c) allAlive = false;
    if (outside[r] || spans[r].cells() > 256) {
      sphereList[r] = -1;
      continue;
    }
    Vec3 ext = rankBox[r].extents();
    int list = ext.x <= half && ext.y <= half && ext.z <= half ? 0 : 1;
    large += list == 1;
    sphereList[r] = static_cast<int8_t>(list);
  }
  sphereFew = large <= kFewLarge;
  for (size_t r = 0; r < nr; ++r) {
    if (sphereList[r] < 0) continue;
    const Bounds& b = rankBox[r];
    if (sphereFew && sphereList[r] == 1) {
      sphereList[r] = 2;
      spherePos[r] = static_cast<uint32_t>(fewRanks.size());
      fewProbes.push_back(probes[r]);
      fewRanks.push_back(static_cast<uint32_t>(r));
      for (int a = 0; a < 3; ++a) fewBox[a].push_back(b.min[a]), fewBox[3 + a].push_back(b.max[a]);
      continue;
    }
    int list = sphereList[r];
    Vec3 c = b.center();
    int row = sphereRow(c.y);
    size_t ci = sphereIndex(cellOf(c.x, 0), row, cellOf(c.z, 2));
    sphereCell[r] = static_cast<uint32_t>(ci);
    sphereRowOf[r] = static_cast<uint32_t>(row);
    ++sphereCells[list].start[ci + 1];
  }
  for (int list = 0; list < 2; ++list) {
    SphereCells& sc = sphereCells[list];
    for (size_t c = 0; c < cells; ++c) sc.start[c + 1] += sc.start[c];
    sc.probes.resize(sc.start[cells]);
    sc.ranks.resize(sc.start[cells]);
    cellScratch.assign(sc.start.begin(), sc.start.end() - 1);
    for (size_t r = 0; r < nr; ++r) {
      if (sphereList[r] != list) continue;
      uint32_t k = static_cast<uint32_t>(cellScratch[sphereCell[r]]++);
      sc.probes[k] = probes[r];
      sc.ranks[k] = static_cast<uint32_t>(r);
      spherePos[r] = k;
    }
  }
  sphereBounds();
  fewGap2.resize(fewRanks.size());
  fewNear.resize(fewRanks.size());
  killsAllAlive = allAlive ? ObjectTable::killCount() : UINT64_MAX;
}

// How far the sphere lists' colliders reach beyond their centre cells
// (`loose`), and per row how low and high they reach.
void QueryGrid::sphereBounds() {
  for (auto& sc : sphereCells) {
    sc.loose = Vec3(0);
    sc.yLow.assign(static_cast<size_t>(sphereNy), INFINITY);
    sc.yHigh.assign(static_cast<size_t>(sphereNy), -INFINITY);
  }
  const size_t nr = order.size();
  for (size_t r = 0; r < nr; ++r) {
    const int list = sphereList[r];
    if (list != 0 && list != 1) continue;
    const Bounds& b = rankBox[r];
    SphereCells& sl = sphereCells[list];
    const size_t row = sphereRowOf[r];
    sl.yLow[row] = std::min(sl.yLow[row], b.min.y);
    sl.yHigh[row] = std::max(sl.yHigh[row], b.max.y);
    sl.loose = glm::max(sl.loose, b.extents());
  }
  for (auto& sc : sphereCells) sc.loose += Vec3(loosePad());
}

// Brings the grid and the sphere lists up to date. Colliders that moved since
// (their boxes changed) are moved between cells in place, each cell keeping
// room for a few more (a cell out of room has the cells laid out again). The
// grid's box is the fixed colliders' box until something goes beyond it, and
// then all the room around it (settleGridBox); when that, or the fixed
// colliders moving, changes where the grid starts, every collider's cells
// along that axis are checked. The grid is built again from scratch when
// colliders came or went or changed roles, when its cells change in number
// or size, and when a moved collider changes lists (into or out of the list
// every query tries, between the sphere lists). The sphere lists' reach
// (`loose`, the rows' heights) only grows in between. Either way the cells
// hold the same colliders as a full build would, and every query answers the
// same whatever order a cell lists them in.
void QueryGrid::updateGrid() {
  if (orderDirty || full) return rebuildGrid();
  dirty = false;
  for (uint32_t r : changedRanks) rankMoved[r] = 0;
  if (!changedRanks.empty()) {
    if (grid.n[0] == 0) return rebuildGrid();
    Bounds all = grid.all, fixed = gridFixed;
    bool fixedChanged = !hasFixed(gridFixed);  // with no fixed colliders the box follows everything
    for (uint32_t r : changedRanks) fixedChanged |= !rankRoams[r];
    if (fixedChanged) {
      if (!gridBox(all, fixed)) return rebuildGrid();
      settleGridBox(all, fixed);
    } else if (!gridRoomy) {
      // Nothing beyond the fixed colliders' box so far (the grid's box is that
      // box): the moved ones say whether that is still so.
      for (uint32_t r : changedRanks) {
        const Bounds& b = rankBox[r];
        if (!finiteBounds(b)) continue;
        all.min = glm::min(all.min, b.min);
        all.max = glm::max(all.max, b.max);
      }
      const Bounds room = roomAround(fixed);
      all.min = glm::max(all.min, room.min);
      all.max = glm::min(all.max, room.max);
      settleGridBox(all, fixed);
    }
    bool everyone = false, fixedMoved = false;
    uint32_t shiftedAxes = 0;
    if (std::memcmp(&all, &grid.all, sizeof(Bounds)) != 0) {
      // The grid's box moved with a collider at its edge (someone walking out
      // of the map, a prop thrown high). With the same cells in number and
      // size the cells stay, but where the grid begins may not.
      float cell, tall;
      int n[3];
      gridCells(all, cell, n);
      const int ny = sphereRows(all, cell, tall);
      if (cell != grid.cell || n[0] != grid.n[0] || n[1] != grid.n[1] || n[2] != grid.n[2] || ny != sphereNy)
        return rebuildGrid();
      // A collider that did not move keeps its cells along an axis unless the
      // grid's start moved along it, and its place inside the grid's box or out
      // unless the fixed colliders' box changed (the grid's box is the box of
      // all colliders, cut to the fixed ones' with a margin).
      for (int a = 0; a < 3; ++a)
        if (std::memcmp(&all.min[a], &grid.all.min[a], sizeof(float)) != 0) shiftedAxes |= 1u << a;
      fixedMoved = std::memcmp(&fixed, &gridFixed, sizeof(Bounds)) != 0;
      everyone = shiftedAxes || fixedMoved;
      grid.all = all;
      grid.origin = all.min;
    }
    gridFixed = fixed;
    for (uint32_t r : changedRanks)
      if (!moveInGrid(r)) return rebuildGrid();
    if (everyone)
      for (uint32_t r = 0; r < order.size(); ++r)
        if (!stillPlaced(r, shiftedAxes, fixedMoved) && !moveInGrid(r)) return rebuildGrid();
    changedRanks.clear();
  }
  if (killsAllAlive != ObjectTable::killCount()) {
    // Colliders are only ever taken out by a full build: those listed were all
    // there at the last one. A kill since then may have hit one of them.
    bool allAlive = true;
    for (const ProbeOwner& o : probeOwners)
      if (ObjectTable::get(o.id) != o.c) {
        allAlive = false;
        break;
      }
    killsAllAlive = allAlive ? ObjectTable::killCount() : UINT64_MAX;
  }
}

// Whether an unmoved collider's cells (in the grid and its sphere list) and
// its place inside the grid's box or out are as they were, after the grid's
// start moved along `axes` (bits) or the fixed colliders' box moved.
bool QueryGrid::stillPlaced(uint32_t r, uint32_t axes, bool fixedMoved) const {
  const Bounds& b = rankBox[r];
  if (fixedMoved && (outsideGrid(b) ? 1 : 0) != outside[r]) return false;
  if (outside[r]) return true;
  const CellSpan& was = spans[r];
  for (int a = 0; a < 3; ++a)
    if (((axes >> a) & 1u) && (cellOf(b.min[a], a) != was.lo[a] || cellOf(b.max[a], a) != was.hi[a]))
      return false;
  const int list = sphereList[r];
  if (list != 0 && list != 1) return true;
  const Vec3 c = b.center();
  return sphereIndex(cellOf(c.x, 0), sphereRow(c.y), cellOf(c.z, 2)) == sphereCell[r];
}

// Moves one collider whose box changed to the cells of its new box. False
// when that takes a full build.
bool QueryGrid::moveInGrid(uint32_t r) {
  Grid& g = grid;
  const Bounds& b = rankBox[r];
  CellSpan now;
  cellRange(b, now.lo, now.hi);
  const uint8_t out = outsideGrid(b) ? 1 : 0;
  const bool wasBig = outside[r] || spans[r].cells() > 256;
  const bool isBig = out || now.cells() > 256;
  if (wasBig != isBig) return false;
  outside[r] = out;
  if (isBig) {
    spans[r] = now;
    return true;  // in grid.big and no sphere list: its probe is all there is
  }
  const float half = g.cell * 0.5f;
  const Vec3 ext = b.extents();
  const int list = ext.x <= half && ext.y <= half && ext.z <= half ? 0 : (sphereFew ? 2 : 1);
  if (list != sphereList[r]) return false;
  if (!sameSpan(spans[r], now) && !moveCells(r, now)) return false;
  const uint32_t at = spherePos[r];
  if (list == 2) {
    fewProbes[at] = probes[r];
    for (int a = 0; a < 3; ++a) fewBox[a][at] = b.min[a], fewBox[3 + a][at] = b.max[a];
    return true;
  }
  const Vec3 c = b.center();
  const int row = sphereRow(c.y);
  const uint32_t ci = static_cast<uint32_t>(sphereIndex(cellOf(c.x, 0), row, cellOf(c.z, 2)));
  SphereCells& sc = sphereCells[list];
  if (ci != sphereCell[r]) moveSphereCell(sc, r, sphereCell[r], ci);
  sphereCell[r] = ci;
  sphereRowOf[r] = static_cast<uint32_t>(row);
  sc.probes[spherePos[r]] = probes[r];
  // The list's reach only grows until the next full build: a wider one costs
  // a query a few more cells, never a collider it should find.
  sc.yLow[static_cast<size_t>(row)] = std::min(sc.yLow[static_cast<size_t>(row)], b.min.y);
  sc.yHigh[static_cast<size_t>(row)] = std::max(sc.yHigh[static_cast<size_t>(row)], b.max.y);
  sc.loose = glm::max(sc.loose, ext + Vec3(loosePad()));
  return true;
}

// Takes a collider out of the cells of its old span that its new one leaves
// out and puts it in those the new one adds. False when it is not where its
// old span says.
bool QueryGrid::moveCells(uint32_t r, const CellSpan& now) {
  Grid& g = grid;
  const CellSpan was = spans[r];
  for (int z = was.lo[2]; z <= was.hi[2]; ++z)
    for (int y = was.lo[1]; y <= was.hi[1]; ++y)
      for (int x = was.lo[0]; x <= was.hi[0]; ++x) {
        if (inSpan(now, x, y, z)) continue;
        const size_t ci = cellIndex(x, y, z);
        int32_t* it = g.items.data();
        uint32_t k = g.start[ci], e = g.end[ci];
        while (k < e && it[k] != static_cast<int32_t>(r)) ++k;
        if (k == e) return false;
        it[k] = it[e - 1];
        it[e - 1] = -1;
        g.end[ci] = e - 1;
      }
  spans[r] = now;
  for (int z = now.lo[2]; z <= now.hi[2]; ++z)
    for (int y = now.lo[1]; y <= now.hi[1]; ++y)
      for (int x = now.lo[0]; x <= now.hi[0]; ++x) {
        if (inSpan(was, x, y, z)) continue;
        const size_t ci = cellIndex(x, y, z);
        if (g.end[ci] == g.start[ci + 1]) {
          // No room left in a cell: the cells again from every collider's
          // span (this one's the new one), with room again everywhere.
          fillCells();
          return true;
        }
        g.items[g.end[ci]++] = static_cast<int32_t>(r);
      }
  return true;
}

// Moves a collider's entry in a sphere list from one cell to another: it
// trades places with the last (or first) entry of each cell in between and
// the boundary moves past it, so the list stays packed in cell order and no
// more than one entry per cell in between moves.
void QueryGrid::moveSphereCell(SphereCells& sc, uint32_t r, uint32_t from, uint32_t to) {
  uint32_t p = spherePos[r];
  auto trade = [&](uint32_t a, uint32_t b) {
    if (a == b) return;
    std::swap(sc.probes[a], sc.probes[b]);
    std::swap(sc.ranks[a], sc.ranks[b]);
    spherePos[sc.ranks[a]] = a;
    spherePos[sc.ranks[b]] = b;
  };
  if (to > from) {
    for (uint32_t c = from; c < to; ++c) {
      const uint32_t e = sc.start[c + 1] - 1;
      trade(p, e);
      --sc.start[c + 1];
      p = e;
    }
  } else {
    for (uint32_t c = from; c > to; --c) {
      const uint32_t f = sc.start[c];
      trade(p, f);
      ++sc.start[c];
      p = f;
    }
  }
  spherePos[r] = p;
}

}  // namespace hv::physics_detail
