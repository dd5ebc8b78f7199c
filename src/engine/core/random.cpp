/*
 * Random's calls all draw from one shared Pcg32, so after a given seed the results depend on the
 * order of calls, and one extra draw shifts those after it.
 */
#include "engine/core/random.h"

namespace hv {

void Pcg32::reseed(uint64_t seed) {
  state_ = 0;
  // An odd increment is needed for the state to run through its full period.
  inc_ = (seed << 1u) | 1u;
  next();
  state_ += seed ^ 0x9E3779B97F4A7C15ULL;
  next();
}

uint32_t Pcg32::next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  // The mask turns a shift by 32, undefined for this type, into 0 when rot is 0.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint32_t Pcg32::below(uint32_t bound) {
  // Rejection keeps the draw exactly uniform.
  uint32_t threshold = (0u - bound) % bound;
  // For bound 10 the threshold is 6: dropping draws 0 to 5 leaves 4294967290 values, a multiple of
  // 10.
  for (;;) {
    uint32_t r = next();
    if (r >= threshold) return r % bound;
  }
}

namespace {
Pcg32 g_rng(1);
uint64_t g_seed = 1;
}  // namespace

void Random::seed(uint64_t seed) {
  g_seed = seed;
  g_rng.reseed(seed);
}

uint64_t Random::currentSeed() { return g_seed; }

int Random::range(int min, int maxExcluded) {
  if (maxExcluded <= min) return min;
  // Widened first, since the span may exceed an int.
  uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(maxExcluded) - min);
  return static_cast<int>(static_cast<int64_t>(min) + g_rng.below(span));
}

float Random::value() { return static_cast<float>(g_rng.next() >> 8) / 16777215.0f; }

float Random::range(float min, float max) { return min + (max - min) * value(); }

uint32_t Random::next32() { return g_rng.next(); }

}  // namespace hv
