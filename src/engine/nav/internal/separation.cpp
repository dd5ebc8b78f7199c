// Without contraction: fused multiply-adds (which ARM64 compilers make of
// a * b + c unless told not to) round once where the scalar loops and x86 round
// twice, so the paths, and the platforms, would part in the last bit.
#if defined(__aarch64__)
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
#endif

#include "engine/nav/internal/separation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace hv::detail {

namespace {

// The bucket a cell had in the hash table the pushes' order comes from.
uint32_t oldBucket(int32_t ix, int32_t iz, uint32_t mask) {
  return (static_cast<uint32_t>(ix) * 73856093u ^ static_cast<uint32_t>(iz) * 19349663u) & mask;
}

template <bool kSimd>
inline uint32_t gatherNear(const PackedAgents& a, uint32_t from, uint32_t to, const Vec3& p, float radius,
                           float height, uint32_t selfAt, uint32_t* within, uint32_t count) {
  // Without branches: in a crowd most tests fail, and not in any order a predictor
  // could learn. Each entry is written at the end of the list, which only moves on
  // past those within reach.
  const float* xs = a.x;
  const float* ys = a.y;
  const float* zs = a.z;
  const float* rs = a.r;
  const float* hs = a.h;
  uint32_t k = from;
  if constexpr (kSimd) {
#if defined(__SSE2__)
    // Four at a time, with the very operations of the loop below lane by lane (so
    // the same entries pass), lanes past `to` left out; written as the loop below
    // writes them. The arrays and near_ have room for the four past the end.
    {
      const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
      const __m128 own = _mm_set1_ps(radius), tall = _mm_set1_ps(height);
      const __m128 two = _mm_set1_ps(2), one = _mm_set1_ps(1);
      const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
      const __m128i self = _mm_set1_epi32(static_cast<int32_t>(selfAt));
      const __m128i end = _mm_set1_epi32(static_cast<int32_t>(to));
      const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
      for (; k < to; k += 4) {
        const __m128 range = _mm_add_ps(_mm_mul_ps(_mm_add_ps(own, _mm_loadu_ps(rs + k)), two), one);
        const __m128 ddx = _mm_sub_ps(px, _mm_loadu_ps(xs + k));
        const __m128 ddz = _mm_sub_ps(pz, _mm_loadu_ps(zs + k));
        const __m128 dist2 = _mm_add_ps(_mm_mul_ps(ddx, ddx), _mm_mul_ps(ddz, ddz));
        // max(g.height, height) picks as `height < g.height ? g.height : height` does.
        const __m128 tallest = _mm_max_ps(_mm_loadu_ps(hs + k), tall);
        const __m128 dy = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(ys + k), py), magnitude);
        const __m128 level = _mm_cmpngt_ps(dy, tallest);
        const __m128 close = _mm_cmpnge_ps(dist2, _mm_mul_ps(range, range));
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(k)), lane);
        // Entries are counted well below 2^31, so the signed compare is the right one.
        const __m128i wanted = _mm_andnot_si128(_mm_cmpeq_epi32(index, self), _mm_cmplt_epi32(index, end));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(wanted), _mm_and_ps(level, close))));
        within[count] = k;
        count += mask & 1u;
        within[count] = k + 1;
        count += (mask >> 1) & 1u;
        within[count] = k + 2;
        count += (mask >> 2) & 1u;
        within[count] = k + 3;
        count += mask >> 3;
      }
    }
#elif defined(__aarch64__)
    // The same on NEON. Its FMAX gives NaN where either side is NaN, so the
    // taller height is picked by a compare and a select, as the loop picks it.
    {
      const float32x4_t px = vdupq_n_f32(p.x), py = vdupq_n_f32(p.y), pz = vdupq_n_f32(p.z);
      const float32x4_t own = vdupq_n_f32(radius), tall = vdupq_n_f32(height);
      const float32x4_t two = vdupq_n_f32(2), one = vdupq_n_f32(1);
      const uint32x4_t self = vdupq_n_u32(selfAt);
      const uint32x4_t end = vdupq_n_u32(to);
      const uint32_t lanes[4] = {0, 1, 2, 3};
      const uint32x4_t lane = vld1q_u32(lanes);
      for (; k < to; k += 4) {
        const float32x4_t range = vaddq_f32(vmulq_f32(vaddq_f32(own, vld1q_f32(rs + k)), two), one);
        const float32x4_t ddx = vsubq_f32(px, vld1q_f32(xs + k));
        const float32x4_t ddz = vsubq_f32(pz, vld1q_f32(zs + k));
        const float32x4_t dist2 = vaddq_f32(vmulq_f32(ddx, ddx), vmulq_f32(ddz, ddz));
        const float32x4_t hk = vld1q_f32(hs + k);
        const float32x4_t tallest = vbslq_f32(vcgtq_f32(hk, tall), hk, tall);
        const float32x4_t dy = vabsq_f32(vsubq_f32(vld1q_f32(ys + k), py));
        const uint32x4_t level = vmvnq_u32(vcgtq_f32(dy, tallest));
        const uint32x4_t close = vmvnq_u32(vcgeq_f32(dist2, vmulq_f32(range, range)));
        const uint32x4_t index = vaddq_u32(vdupq_n_u32(k), lane);
        const uint32x4_t wanted = vbicq_u32(vcltq_u32(index, end), vceqq_u32(index, self));
        const uint32x4_t in = vshrq_n_u32(vandq_u32(wanted, vandq_u32(level, close)), 31);
        within[count] = k;
        count += vgetq_lane_u32(in, 0);
        within[count] = k + 1;
        count += vgetq_lane_u32(in, 1);
        within[count] = k + 2;
        count += vgetq_lane_u32(in, 2);
        within[count] = k + 3;
        count += vgetq_lane_u32(in, 3);
      }
    }
#endif
  }
  for (; k < to; ++k) {
    const float range = (radius + rs[k]) * 2 + 1;
    const float ddx = p.x - xs[k];
    const float ddz = p.z - zs[k];
    const float dist2 = ddx * ddx + ddz * ddz;
    const float tallest = height < hs[k] ? hs[k] : height;  // std::max(height, hs[k])
    const bool other = k != selfAt;
    const bool level = !(std::abs(ys[k] - p.y) > tallest);
    const bool close = !(dist2 >= range * range);
    within[count] = k;
    count += static_cast<uint32_t>(other & level & close);
  }
  return count;
}

template <bool kSimd>
inline Vec3 pushes(const PackedAgents& a, const uint32_t* slots, const uint32_t* within, uint32_t count,
                   const Vec3& p, float ownRadius, uint32_t self) {
  // Only x and z: the push has no height (it starts at +0 and every term adds +0).
  float pushX = 0, pushZ = 0;
  const float* xs = a.x;
  const float* zs = a.z;
  const float* rs = a.r;
  uint32_t c = 0;
  if constexpr (kSimd) {
#if defined(__SSE2__)
    // Each neighbour's push four at a time, with the operations of the loop below
    // lane by lane; the pushes are then added one after another in their order, as
    // there, so the sum is the same to the bit.
    {
      const __m128 px = _mm_set1_ps(p.x), pz = _mm_set1_ps(p.z), own = _mm_set1_ps(ownRadius);
      const __m128 two = _mm_set1_ps(2), one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f);
      const __m128 tiny = _mm_set1_ps(1e-4f), sign = _mm_set1_ps(-0.0f);
      alignas(16) float termX[4], termZ[4];
      for (; c + 4 <= count; c += 4) {
        const uint32_t k0 = within[c], k1 = within[c + 1], k2 = within[c + 2], k3 = within[c + 3];
        const __m128 range =
            _mm_add_ps(_mm_mul_ps(_mm_add_ps(own, _mm_setr_ps(rs[k0], rs[k1], rs[k2], rs[k3])), two), one);
        __m128 ddx = _mm_sub_ps(px, _mm_setr_ps(xs[k0], xs[k1], xs[k2], xs[k3]));
        __m128 ddz = _mm_sub_ps(pz, _mm_setr_ps(zs[k0], zs[k1], zs[k2], zs[k3]));
        __m128 dist = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ddx, ddx), _mm_mul_ps(ddz, ddz)));
        if (const int on = _mm_movemask_ps(_mm_cmplt_ps(dist, tiny))) [[unlikely]] {
          // Standing on one another: as below, lane by lane.
          alignas(16) float x[4], z[4], d[4];
          _mm_store_ps(x, ddx);
          _mm_store_ps(z, ddz);
          _mm_store_ps(d, dist);
          const uint32_t ks[4] = {k0, k1, k2, k3};
          for (int l = 0; l < 4; ++l)
            if (on & (1 << l)) {
              x[l] = self < slots[ks[l]] ? 1.0f : -1.0f;
              z[l] = 0;
              d[l] = 1;
            }
          ddx = _mm_load_ps(x);
          ddz = _mm_load_ps(z);
          dist = _mm_load_ps(d);
        }
        const __m128 f = _mm_div_ps(_mm_sub_ps(range, dist), range);
        const __m128 awayX = _mm_mul_ps(_mm_div_ps(ddx, dist), f);
        const __m128 awayZ = _mm_mul_ps(_mm_div_ps(ddz, dist), f);
        _mm_store_ps(termX, _mm_add_ps(awayX, _mm_mul_ps(awayZ, half)));
        _mm_store_ps(termZ, _mm_add_ps(awayZ, _mm_mul_ps(_mm_xor_ps(awayX, sign), half)));
        pushX += termX[0];
        pushZ += termZ[0];
        pushX += termX[1];
        pushZ += termZ[1];
        pushX += termX[2];
        pushZ += termZ[2];
        pushX += termX[3];
        pushZ += termZ[3];
      }
    }
#elif defined(__aarch64__)
    // The same on NEON, whose square root and division are IEEE's as well.
    {
      const float32x4_t px = vdupq_n_f32(p.x), pz = vdupq_n_f32(p.z), own = vdupq_n_f32(ownRadius);
      const float32x4_t two = vdupq_n_f32(2), one = vdupq_n_f32(1), half = vdupq_n_f32(0.5f);
      const float32x4_t tiny = vdupq_n_f32(1e-4f);
      alignas(16) float termX[4], termZ[4];
      for (; c + 4 <= count; c += 4) {
        const uint32_t k0 = within[c], k1 = within[c + 1], k2 = within[c + 2], k3 = within[c + 3];
        const float r4[4] = {rs[k0], rs[k1], rs[k2], rs[k3]};
        const float x4[4] = {xs[k0], xs[k1], xs[k2], xs[k3]};
        const float z4[4] = {zs[k0], zs[k1], zs[k2], zs[k3]};
        const float32x4_t range = vaddq_f32(vmulq_f32(vaddq_f32(own, vld1q_f32(r4)), two), one);
        float32x4_t ddx = vsubq_f32(px, vld1q_f32(x4));
        float32x4_t ddz = vsubq_f32(pz, vld1q_f32(z4));
        float32x4_t dist = vsqrtq_f32(vaddq_f32(vmulq_f32(ddx, ddx), vmulq_f32(ddz, ddz)));
        const uint32x4_t on = vcltq_f32(dist, tiny);
        if (vmaxvq_u32(on) != 0) [[unlikely]] {
          // Standing on one another: as below, lane by lane.
          alignas(16) float x[4], z[4], d[4];
          alignas(16) uint32_t hit[4];
          vst1q_f32(x, ddx);
          vst1q_f32(z, ddz);
          vst1q_f32(d, dist);
          vst1q_u32(hit, on);
          const uint32_t ks[4] = {k0, k1, k2, k3};
          for (int l = 0; l < 4; ++l)
            if (hit[l]) {
              x[l] = self < slots[ks[l]] ? 1.0f : -1.0f;
              z[l] = 0;
              d[l] = 1;
            }
          ddx = vld1q_f32(x);
          ddz = vld1q_f32(z);
          dist = vld1q_f32(d);
        }
        const float32x4_t f = vdivq_f32(vsubq_f32(range, dist), range);
        const float32x4_t awayX = vmulq_f32(vdivq_f32(ddx, dist), f);
        const float32x4_t awayZ = vmulq_f32(vdivq_f32(ddz, dist), f);
        vst1q_f32(termX, vaddq_f32(awayX, vmulq_f32(awayZ, half)));
        vst1q_f32(termZ, vaddq_f32(awayZ, vmulq_f32(vnegq_f32(awayX), half)));
        pushX += termX[0];
        pushZ += termZ[0];
        pushX += termX[1];
        pushZ += termZ[1];
        pushX += termX[2];
        pushZ += termZ[2];
        pushX += termX[3];
        pushZ += termZ[3];
      }
    }
#endif
  }
  for (; c < count; ++c) {
    const uint32_t k = within[c];
    // Starts a little early, so two walkers meeting head on turn aside in time.
    const float range = (ownRadius + rs[k]) * 2 + 1;
    float ddx = p.x - xs[k];
    float ddz = p.z - zs[k];
    const float dist2 = ddx * ddx + ddz * ddz;
    float dist = std::sqrt(dist2);
    if (dist < 1e-4f) {
      // Standing on one another: part along a direction fixed by the order.
      ddx = self < slots[k] ? 1.0f : -1.0f;
      ddz = 0;
      dist = 1;
    }
    const float f = (range - dist) / range;
    const float awayX = ddx / dist * f;
    const float awayZ = ddz / dist * f;
    // Everyone also sidesteps the same way round, so walkers meeting head on pass.
    pushX += awayX + awayZ * 0.5f;
    pushZ += awayZ + -awayX * 0.5f;
  }
  return {pushX, 0, pushZ};
}

}  // namespace

uint32_t gatherNearScalar(const PackedAgents& a, uint32_t from, uint32_t to, const Vec3& p, float radius,
                          float height, uint32_t selfAt, uint32_t* within, uint32_t count) {
  return gatherNear<false>(a, from, to, p, radius, height, selfAt, within, count);
}
uint32_t gatherNearSimd(const PackedAgents& a, uint32_t from, uint32_t to, const Vec3& p, float radius,
                        float height, uint32_t selfAt, uint32_t* within, uint32_t count) {
  return gatherNear<kSeparationSimd>(a, from, to, p, radius, height, selfAt, within, count);
}
Vec3 pushesScalar(const PackedAgents& a, const uint32_t* slots, const uint32_t* within, uint32_t count,
                  const Vec3& p, float radius, uint32_t self) {
  return pushes<false>(a, slots, within, count, p, radius, self);
}
Vec3 pushesSimd(const PackedAgents& a, const uint32_t* slots, const uint32_t* within, uint32_t count,
                const Vec3& p, float radius, uint32_t self) {
  return pushes<kSeparationSimd>(a, slots, within, count, p, radius, self);
}

void Separation::build(size_t slotCount, size_t live, float widest, bool thorough) {
  // Agents go to their cells in slot order.
  uint32_t buckets = 16;
  while (buckets < 2 * live) buckets <<= 1;
  bucketMask_ = buckets - 1;
  // Cells as wide as the widest agent's reach, so the 3 x 3 cells around one hold
  // every neighbour that can push it.
  cell_ = widest * 4 + 1;
  const size_t n = placed_.size();
  cellIx_.resize(n);
  cellIz_.resize(n);
  cellIy_.resize(n);
  int32_t minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  float tallest = 0, lowest = INFINITY, highest = -INFINITY;
  bool finite = true;
  for (size_t m = 0; m < n; ++m) {
    const GridAgent& g = grid_[m];
    const int32_t ix = static_cast<int32_t>(std::floor(g.pos.x / cell_));
    const int32_t iz = static_cast<int32_t>(std::floor(g.pos.z / cell_));
    cellIx_[m] = ix;
    cellIz_[m] = iz;
    if (m == 0) {
      minX = maxX = ix;
      minZ = maxZ = iz;
    }
    minX = std::min(minX, ix);
    maxX = std::max(maxX, ix);
    minZ = std::min(minZ, iz);
    maxZ = std::max(maxZ, iz);
    finite = finite && std::isfinite(g.height) && std::isfinite(g.pos.y);
    tallest = std::max(tallest, g.height);
    lowest = std::min(lowest, g.pos.y);
    highest = std::max(highest, g.pos.y);
  }
  // Wide enough that the cells beside the outermost ones are empty, at least 4 so
  // the cells round an agent are all different; at most about 4 per agent.
  auto side = [](int64_t span) {
    return std::bit_ceil(static_cast<uint64_t>(std::clamp<int64_t>(span + 2, 4, 1 << 16)));
  };
  uint64_t w = side(int64_t{maxX} - minX + 1), h = side(int64_t{maxZ} - minZ + 1);
  const uint64_t most = std::max<uint64_t>(1024, std::bit_ceil(4 * static_cast<uint64_t>(n)));
  while (w * h > most) (w >= h ? w : h) >>= 1;
  // Storeys: agents reach one another only within the taller one's height, so with
  // layers a little taller than the tallest agent, those that can push an agent lie
  // in its own layer or the ones just above and below; the grid keeps one layer
  // after another. Worth it only where the agents span more than three layers
  // (several storeys), and only while the heights are small enough against the
  // layer height that rounding y * layerScale_ cannot part two agents within reach
  // by two layers: the 1 % of slack covers heights of some 40,000 times the
  // tallest agent, and 10,000 are allowed.
  uint64_t layers = 1;
  layerScale_ = 0;
  if (!thorough && finite && tallest > 0 && std::max(-lowest, highest) <= tallest * 1e4f) {
    const float scale = 1 / (tallest * 1.01f);
    const int64_t low = static_cast<int64_t>(std::floor(lowest * scale));
    const int64_t high = static_cast<int64_t>(std::floor(highest * scale));
    if (high - low + 1 > 3) {
      layers = std::bit_ceil(static_cast<uint64_t>(high - low + 3));  // no layer wraps round
      // At most twice as many cells as without layers (then they wrap round too),
      // but no fewer than 4 layers, or the three round an agent would not all be
      // different.
      while (layers > 4 && layers * w * h > 2 * most) layers >>= 1;
      layerScale_ = scale;
      for (size_t m = 0; m < n; ++m) cellIy_[m] = static_cast<int32_t>(std::floor(grid_[m].pos.y * scale));
    }
  }
  if (layers == 1) std::fill(cellIy_.begin(), cellIy_.end(), 0);
  gridW_ = static_cast<uint32_t>(w);
  gridH_ = static_cast<uint32_t>(h);
  gridD_ = static_cast<uint32_t>(layers);
  gridShift_ = static_cast<uint32_t>(std::countr_zero(w));
  layerShift_ = gridShift_ + static_cast<uint32_t>(std::countr_zero(h));
  const uint32_t cells = gridW_ * gridH_ * gridD_;
  // Counted, summed up to each cell's end, then filled from the back (the last
  // agent first), which leaves each cell's start and its agents in slot order.
  cellStart_.assign(cells + 1, 0);
  keys_.resize(n);
  for (size_t m = 0; m < n; ++m) {
    const uint32_t k = ((static_cast<uint32_t>(cellIy_[m]) & (gridD_ - 1)) << layerShift_) |
                       ((static_cast<uint32_t>(cellIz_[m]) & (gridH_ - 1)) << gridShift_) |
                       (static_cast<uint32_t>(cellIx_[m]) & (gridW_ - 1));
    keys_[m] = k;
    ++cellStart_[k];
  }
  for (uint32_t c = 1; c < cells; ++c) cellStart_[c] += cellStart_[c - 1];
  cellStart_[cells] = static_cast<uint32_t>(n);
  // Four past the end, so that four at a time may read past a cell's last entry
  // (zeros there: what is read is left out, but should be a plain number).
  for (auto* field : {&cellX_, &cellY_, &cellZ_, &cellR_, &cellH_}) {
    field->resize(n + 4);
    std::fill(field->begin() + static_cast<ptrdiff_t>(n), field->end(), 0.f);
  }
  cellSlot_.resize(n);
  packedAt_.resize(slotCount);
  near_.resize(n + 4);
  for (size_t m = n; m-- > 0;) {
    const uint32_t at = --cellStart_[keys_[m]];
    const GridAgent& g = grid_[m];
    cellX_[at] = g.pos.x;
    cellY_[at] = g.pos.y;
    cellZ_[at] = g.pos.z;
    cellR_[at] = g.radius;
    cellH_[at] = g.height;
    cellSlot_[at] = placed_[m];
    packedAt_[placed_[m]] = at;
  }
}

template <bool kSimd>
Vec3 Separation::separationWith(const Vec3& p, float ownRadius, float ownHeight, size_t index) {
  const PackedAgents a{cellX_.data(), cellY_.data(), cellZ_.data(), cellR_.data(), cellH_.data()};
  uint32_t* near = near_.data();
  const int32_t gx = static_cast<int32_t>(std::floor(p.x / cell_));
  const int32_t gz = static_cast<int32_t>(std::floor(p.z / cell_));
  const uint32_t self = static_cast<uint32_t>(index);
  const uint32_t selfAt = packedAt_[index];
  const uint32_t* start = cellStart_.data();
  const uint32_t wMask = gridW_ - 1, hMask = gridH_ - 1, dMask = gridD_ - 1;
  auto cellAt = [&](int32_t dx, int32_t dz) {
    return ((static_cast<uint32_t>(gz + dz) & hMask) << gridShift_) |
           (static_cast<uint32_t>(gx + dx) & wMask);
  };
  // The layers that can hold a neighbour: the agent's own and those either side
  // (just the one where the grid has no layers), leaving out empty ones.
  uint32_t layerBase[3];
  int layerCount = 0;
  {
    const int32_t gy = gridD_ > 1 ? static_cast<int32_t>(std::floor(p.y * layerScale_)) : 0;
    const uint32_t perLayer = gridW_ * gridH_;
    for (int32_t dy = gridD_ > 1 ? -1 : 0; dy <= (gridD_ > 1 ? 1 : 0); ++dy) {
      const uint32_t base = (static_cast<uint32_t>(gy + dy) & dMask) << layerShift_;
      if (start[base] != start[base + perLayer]) layerBase[layerCount++] = base;
    }
  }
  const uint32_t* slots = cellSlot_.data();
  // The neighbours within reach, in the order their pushes add up: the 3 x 3 cells
  // round the agent row by row, each cell's agents in slot order, unless two of
  // the cells share a bucket of the old hash table (small crowds; see bucketMask_).
  uint32_t buckets[9];
  bool shared = false;
  for (int32_t c = 0; c < 9; ++c) {
    buckets[c] = oldBucket(gx + c % 3 - 1, gz + c / 3 - 1, bucketMask_);
    for (int32_t e = 0; e < c; ++e) shared |= buckets[e] == buckets[c];
  }
  uint32_t count = 0;
  if (!shared) {
    for (int32_t dz = -1; dz <= 1; ++dz) {
      const uint32_t first = cellAt(-1, dz);
      const uint32_t rowFrom = count;
      int filled = 0;
      for (int l = 0; l < layerCount; ++l) {
        const uint32_t* at = start + layerBase[l];
        const uint32_t before = count;
        if ((first & wMask) + 3 <= gridW_) {
          count =
              gatherNear<kSimd>(a, at[first], at[first + 3], p, ownRadius, ownHeight, selfAt, near, count);
        } else {  // the row wraps round
          const uint32_t rowStart = first & ~wMask;
          count = gatherNear<kSimd>(a, at[first], at[rowStart + gridW_], p, ownRadius, ownHeight, selfAt,
                                    near, count);
          count = gatherNear<kSimd>(a, at[rowStart], at[cellAt(1, dz) + 1], p, ownRadius, ownHeight, selfAt,
                                    near, count);
        }
        filled += count != before ? 1 : 0;
      }
      if (filled > 1) {
        // Neighbours from more than one layer (on a stair or a ramp): back in the
        // order one layer would give, cell by cell along the row, then by slot. A
        // neighbour within reach lies in one of the row's three columns.
        const float* xs = cellX_.data();
        auto order = [&](uint32_t k) {
          const int64_t column = static_cast<int64_t>(std::floor(xs[k] / cell_)) - (gx - 1);
          return (static_cast<uint64_t>(column) << 32) | slots[k];
        };
        std::sort(near_.data() + rowFrom, near_.data() + count,
                  [&](uint32_t x, uint32_t y) { return order(x) < order(y); });
      }
    }
  } else {
    // A bucket's cells come in at its first cell, their agents merged in slot order.
    for (int32_t c = 0; c < 9; ++c) {
      if (std::find(buckets, buckets + c, buckets[c]) != buckets + c) continue;
      const uint32_t from = count;
      for (int32_t e = c; e < 9; ++e) {
        if (buckets[e] != buckets[c]) continue;
        const uint32_t cell = cellAt(e % 3 - 1, e / 3 - 1);
        for (int l = 0; l < layerCount; ++l) {
          const uint32_t* at = start + layerBase[l];
          count = gatherNear<kSimd>(a, at[cell], at[cell + 1], p, ownRadius, ownHeight, selfAt, near, count);
        }
      }
      std::sort(near_.data() + from, near_.data() + count,
                [slots](uint32_t x, uint32_t y) { return slots[x] < slots[y]; });
    }
  }
  return pushes<kSimd>(a, slots, near, count, p, ownRadius, self);
}

Vec3 Separation::separation(const Vec3& p, float radius, float height, size_t slot) {
  return separationWith<kSeparationSimd>(p, radius, height, slot);
}
Vec3 Separation::separationScalar(const Vec3& p, float radius, float height, size_t slot) {
  return separationWith<false>(p, radius, height, slot);
}
Vec3 Separation::separationSimd(const Vec3& p, float radius, float height, size_t slot) {
  return separationWith<kSeparationSimd>(p, radius, height, slot);
}

}  // namespace hv::detail
