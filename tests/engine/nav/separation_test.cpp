// Separation's SIMD path (SSE2 on x86, NEON on ARM64) against its scalar path:
// the same neighbours in the same order and the same pushes, to the bit, for
// awkward numbers (NaN, infinities, zeros of both signs, agents on one spot,
// neighbours right at the edge of reach) and for whole crowds on the grid, with
// fewer than four neighbours, exactly four and many.
#include "engine/nav/internal/separation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using hv::Vec3;
using hv::detail::PackedAgents;
using hv::detail::Separation;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// The same bits in x, y and z, except that a NaN matches any NaN: where two
// NaNs meet in an addition, which one comes out depends on the order the
// compiler puts the operands in (C++ leaves it open), so no path can promise
// a NaN's sign or payload.
bool sameFloat(float a, float b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); }
testing::AssertionResult samePush(const Vec3& simd, const Vec3& scalar) {
  if (sameFloat(simd.x, scalar.x) && sameFloat(simd.y, scalar.y) && sameFloat(simd.z, scalar.z))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::hexfloat << "SIMD (" << simd.x << ", " << simd.y << ", "
                                     << simd.z << ") against scalar (" << scalar.x << ", " << scalar.y << ", "
                                     << scalar.z << ")";
}

// Neighbours as separation packs them, one array per field with four more
// entries past the end.
struct Neighbours {
  std::vector<float> x, y, z, r, h;
  explicit Neighbours(size_t n) : x(n + 4), y(n + 4), z(n + 4), r(n + 4), h(n + 4) {}
  PackedAgents packed() const { return {x.data(), y.data(), z.data(), r.data(), h.data()}; }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A value for one field: mostly ordinary, often one of the awkward ones, often
// the agent's own (so distances and height differences come out zero).
float pick(std::mt19937& rng, float own, float lo, float hi) {
  static const float special[] = {0.0f,  -0.0f,  kNaN,   -kNaN, kInf,  -kInf,
                                  1e-4f, -1e-4f, 1e-40f, 3e38f, -3e38f};
  const uint32_t roll = rng() % 16;
  if (roll < 3) return special[rng() % std::size(special)];
  if (roll < 6) return own;
  if (roll < 7) return own + (rng() % 2 ? 1e-5f : -1e-5f);
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// The neighbour tests over every range of a block with awkward entries, the
// agent itself inside the range or not; entries past the range (past the end
// too) stand within reach, so a lane read there but not left out shows.
TEST(Separation, TheSimdNeighbourTestsFindWhatTheScalarOnesFind) {
  std::mt19937 rng(7);
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    const size_t n = 1 + rng() % 13;
    const Vec3 p{pick(rng, 0, -5, 5), pick(rng, 0, -2, 2), pick(rng, 0, -5, 5)};
    const float radius = pick(rng, 0.5f, 0, 2), height = pick(rng, 2, 0, 8);
    Neighbours a(n);
    for (size_t k = 0; k < n + 4; ++k) {
      a.x[k] = pick(rng, p.x, p.x - 6, p.x + 6);
      a.y[k] = pick(rng, p.y, p.y - 9, p.y + 9);
      a.z[k] = pick(rng, p.z, p.z - 6, p.z + 6);
      a.r[k] = pick(rng, radius, 0, 2);
      a.h[k] = pick(rng, height, 0, 8);
    }
    for (size_t k = n; k < n + 4; ++k) a.x[k] = p.x, a.y[k] = p.y, a.z[k] = p.z, a.r[k] = 1, a.h[k] = 8;
    for (uint32_t from = 0; from <= n; ++from)
      for (uint32_t to = from; to <= n; ++to) {
        const uint32_t selfAt = static_cast<uint32_t>(rng() % (n + 2));
        const uint32_t before = static_cast<uint32_t>(rng() % 3);  // entries already listed
        std::vector<uint32_t> simd(before + n + 8, 99), scalar(before + n + 8, 99);
        const uint32_t cs =
            hv::detail::gatherNearSimd(a.packed(), from, to, p, radius, height, selfAt, simd.data(), before);
        const uint32_t cc = hv::detail::gatherNearScalar(a.packed(), from, to, p, radius, height, selfAt,
                                                         scalar.data(), before);
        ASSERT_EQ(cs, cc) << "round " << round << ", entries " << from << " to " << to;
        EXPECT_TRUE(std::equal(simd.begin(), simd.begin() + before, scalar.begin()));
        EXPECT_TRUE(std::equal(simd.begin() + before, simd.begin() + cs, scalar.begin() + before))
            << "round " << round << ", entries " << from << " to " << to;
        found += static_cast<int>(cc - before);
      }
  }
  EXPECT_GT(found, 1000);  // the cases are not all out of reach
}

// The pushes of lists of every length up to 13 (none, fewer than four, four,
// several fours and a tail), from awkward neighbours, some on the agent's own
// spot (the lower slot parts to +x), some listed twice.
TEST(Separation, TheSimdPushesAreTheScalarOnesToTheBit) {
  std::mt19937 rng(11);
  int numbers = 0, nans = 0, parted = 0;
  for (int round = 0; round < 3000; ++round) {
    const size_t n = 1 + rng() % 10;
    const Vec3 p{pick(rng, 0, -5, 5), 0, pick(rng, 0, -5, 5)};
    const float radius = pick(rng, 0.5f, 0, 2);
    Neighbours a(n);
    std::vector<uint32_t> slots(n);
    for (size_t k = 0; k < n; ++k) {
      a.x[k] = pick(rng, p.x, p.x - 4, p.x + 4);
      a.z[k] = pick(rng, p.z, p.z - 4, p.z + 4);
      a.r[k] = pick(rng, radius, 0, 2);
      slots[k] = static_cast<uint32_t>(rng() % 8);
      parted += a.x[k] == p.x && a.z[k] == p.z;
    }
    const uint32_t self = static_cast<uint32_t>(rng() % 8);
    const uint32_t count = static_cast<uint32_t>(round % 14);
    std::vector<uint32_t> within(count);
    for (uint32_t& k : within) k = static_cast<uint32_t>(rng() % n);
    const Vec3 simd = hv::detail::pushesSimd(a.packed(), slots.data(), within.data(), count, p, radius, self);
    const Vec3 scalar =
        hv::detail::pushesScalar(a.packed(), slots.data(), within.data(), count, p, radius, self);
    EXPECT_TRUE(samePush(simd, scalar)) << "round " << round << ", " << count << " neighbours";
    (std::isnan(scalar.x) || std::isnan(scalar.z) ? nans : numbers) += 1;
  }
  // Both kinds of answer came up, and agents on one spot.
  EXPECT_GT(numbers, 500);
  EXPECT_GT(nans, 100);
  EXPECT_GT(parted, 500);
}

// Whole crowds on the grid: spread out, packed into few cells with many on the
// same spot, on several storeys (the layered grid), small (cells sharing a
// bucket of the old hash table) and large, far from the origin (the grid
// wraps round). Every agent's push is the same either way.
TEST(Separation, EveryAgentOfACrowdGetsTheSamePushEitherWay) {
  enum Layout { Spread, Packed, Storeys, Far };
  struct Case {
    Layout layout;
    size_t agents;
    bool thorough;
  };
  const Case cases[] = {
      {Spread, 2, false},   {Spread, 3, false},   {Packed, 5, false},     {Spread, 17, false},
      {Packed, 64, false},  {Storeys, 64, false}, {Storeys, 64, true},    {Spread, 300, false},
      {Packed, 300, false}, {Far, 300, false},    {Storeys, 1000, false}, {Spread, 1000, true},
  };
  std::mt19937 rng(5);
  int pushed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", " << c.agents << " agents"
                                    << (c.thorough ? ", thorough" : ""));
    const float side = std::sqrt(static_cast<float>(c.agents)) * (c.layout == Packed ? 0.8f : 3.0f);
    std::uniform_real_distribution<float> along(-side, side), size(0.3f, 1.5f), tall(2, 8);
    Separation sep;
    std::vector<uint32_t> slots;
    std::vector<Vec3> at;
    std::vector<float> radii, heights;
    float widest = 0.5f;
    uint32_t slot = 0;
    for (size_t i = 0; i < c.agents; ++i) {
      slot += 1 + rng() % 3;  // slots with no agent on the surface between
      Vec3 pos{along(rng), 0, along(rng)};
      if (c.layout == Packed) pos = {std::round(pos.x), 0, std::round(pos.z)};  // many on one spot
      if (c.layout == Storeys) pos.y = 10.0f * static_cast<float>(rng() % 6) + (rng() % 4 ? 0.0f : 0.7f);
      if (c.layout == Far) pos += Vec3(40000, 3, -25000);
      if (i > 0 && rng() % 10 == 0) pos = at.back();  // right on the last one
      slots.push_back(slot);
      at.push_back(pos);
      radii.push_back(size(rng));
      heights.push_back(tall(rng));
      widest = std::max(widest, radii.back());
      sep.add(slot, pos, radii.back(), heights.back());
    }
    sep.build(slot + 1, c.agents, widest, c.thorough);
    if (c.layout == Storeys && !c.thorough) {
      EXPECT_GT(sep.layers(), 1u);
    }
    for (size_t i = 0; i < c.agents; ++i) {
      const Vec3 simd = sep.separationSimd(at[i], radii[i], heights[i], slots[i]);
      const Vec3 scalar = sep.separationScalar(at[i], radii[i], heights[i], slots[i]);
      ASSERT_FALSE(std::isnan(scalar.x) || std::isnan(scalar.z)) << "agent " << i;
      ASSERT_TRUE(samePush(simd, scalar)) << "agent " << i;
      EXPECT_EQ(bitsOf(sep.separation(at[i], radii[i], heights[i], slots[i]).x), bitsOf(simd.x));
      pushed += scalar.x != 0 || scalar.z != 0;
    }
  }
  EXPECT_GT(pushed, 1500);  // most agents have neighbours
}

}  // namespace
