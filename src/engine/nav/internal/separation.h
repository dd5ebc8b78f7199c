#pragma once
// Separation: the push that keeps walkers a little apart, from every agent on
// the surface near them, standing or walking. Each step the agents on the
// surface are added in slot order (their places in the navigation world's
// list) and laid out on a grid of cells as wide as the widest agent's reach,
// split into storey layers where agents stand on several floors; an agent's
// push then adds up those of its neighbours in the 3 x 3 cells round it.
//
// The neighbour tests and the pushes go four at a time where there is SIMD
// (SSE2 on x86, NEON on ARM64), with the scalar loops' very operations lane by
// lane and the pushes still summed one by one in order: both paths give the
// same bits. Both are callable here, so the tests can hold them to that.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace hv::detail {

// Whether separationSimd runs four at a time on this machine (otherwise it is
// the scalar path).
#if defined(__SSE2__) || defined(__aarch64__)
inline constexpr bool kSeparationSimd = true;
#else
inline constexpr bool kSeparationSimd = false;
#endif

// The agents as separation reads them, one array per field, each with four
// readable entries past the last one.
struct PackedAgents {
  const float* x;
  const float* y;
  const float* z;
  const float* r;  // radius
  const float* h;  // height
};

// Appends to `within` (from `count` on) the entries of [from, to) within reach
// of an agent at p of the given radius and height, the one at `selfAt` left
// out; returns the new count. `within` has room for three entries past the
// last one written.
uint32_t gatherNearScalar(const PackedAgents& a, uint32_t from, uint32_t to, const Vec3& p, float radius,
                          float height, uint32_t selfAt, uint32_t* within, uint32_t count);
uint32_t gatherNearSimd(const PackedAgents& a, uint32_t from, uint32_t to, const Vec3& p, float radius,
                        float height, uint32_t selfAt, uint32_t* within, uint32_t count);
// The sum of the pushes of the entries within[0, count) on an agent at p of the
// given radius, in that order. `slots` are the entries' slots and `self` the
// agent's: agents on the same spot part along x, the lower slot to +x.
Vec3 pushesScalar(const PackedAgents& a, const uint32_t* slots, const uint32_t* within, uint32_t count,
                  const Vec3& p, float radius, uint32_t self);
Vec3 pushesSimd(const PackedAgents& a, const uint32_t* slots, const uint32_t* within, uint32_t count,
                const Vec3& p, float radius, uint32_t self);

class Separation {
 public:
  // Forgets the agents of the last step.
  void clear() {
    placed_.clear();
    grid_.clear();
  }
  // An agent on the surface, slot by slot in ascending order.
  void add(uint32_t slot, const Vec3& pos, float radius, float height) {
    placed_.push_back(slot);
    grid_.push_back({pos, radius, height});
  }
  // Lays out the grid over the agents added. `slotCount` is how many slots
  // there are, `live` how many agents are registered (the pushes add up in an
  // order that depends on it, see bucketMask_), `widest` the widest radius (at
  // least 0.5); `thorough` leaves the storey layers out.
  void build(size_t slotCount, size_t live, float widest, bool thorough);

  // The push on an added agent at p of the given size, in slot `slot`, from
  // those near it: the SIMD path where there is one.
  Vec3 separation(const Vec3& p, float radius, float height, size_t slot);
  Vec3 separationScalar(const Vec3& p, float radius, float height, size_t slot);
  Vec3 separationSimd(const Vec3& p, float radius, float height, size_t slot);

  // Storey layers in the grid the last build laid out.
  uint32_t layers() const { return gridD_; }

 private:
  template <bool kSimd>
  Vec3 separationWith(const Vec3& p, float radius, float height, size_t slot);

  // The agents added, in slot order, with what separation reads of each.
  struct GridAgent {
    Vec3 pos;
    float radius;
    float height;
  };
  std::vector<uint32_t> placed_;
  std::vector<GridAgent> grid_;
  // Square cells as wide as the widest agent's reach, laid out row by row in a
  // grid of gridW_ x gridH_ (powers of two, at least 4) that wraps round, so
  // the three cells of a row around an agent are one run of entries. Sized to
  // hold every agent's cell without wrapping when the agents are not spread too
  // far apart.
  std::vector<uint32_t> cellStart_;                // per grid cell, then one past the last
  std::vector<uint32_t> keys_;                     // per agent added, its grid cell
  std::vector<int32_t> cellIx_, cellIz_, cellIy_;  // per agent added, its cell's column, row and layer
  // The agents packed in cell order (within a cell in slot order), so the agents
  // of a crowded row of cells are read one after another, with each one's slot,
  // and per slot where it was packed. One array per field, for the tests that
  // take four neighbours at once.
  std::vector<float> cellX_, cellY_, cellZ_, cellR_, cellH_;
  std::vector<uint32_t> cellSlot_;
  std::vector<uint32_t> packedAt_;
  std::vector<uint32_t> near_;  // scratch: the entries within reach of one agent, in the order pushes add up
  uint32_t gridShift_ = 2;      // log2(gridW_)
  uint32_t layerShift_ = 4;     // log2(gridW_ * gridH_)
  uint32_t gridW_ = 4, gridH_ = 4;
  // Layers of height (y) stacked one after another, each a grid as above: 1, or
  // with agents on several storeys a power of two, at least 4 (so the layers
  // round an agent are all different; they wrap round too). An agent's layer is
  // floor(y * layerScale_).
  uint32_t gridD_ = 1;
  float layerScale_ = 0;
  // The pushes add up cell by cell in an order that once came from a hash table
  // of this many buckets (cells of one bucket together, in slot order); where
  // two cells round an agent share a bucket their agents still add up so.
  uint32_t bucketMask_ = 0;
  float cell_ = 5;
};

}  // namespace hv::detail
