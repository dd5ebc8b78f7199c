#pragma once
// The one random source of the game. Seeded (--seed), it repeats exactly on every
// machine: the generator and the range reductions are our own, not the standard
// library's distributions, whose results differ between implementations.
#include <cstdint>

namespace hv {

class Random {
 public:
  static void seed(uint64_t seed);
  static uint64_t currentSeed();
  // Uniform integer in [min, maxExcluded); min when the range is empty.
  static int range(int min, int maxExcluded);
  // Uniform real in [min, max].
  static float range(float min, float max);
  static float value();  // [0, 1]
  static uint32_t next32();
};

// The generator itself, for code that wants a stream of its own (benchmarks, tools).
class Pcg32 {
 public:
  explicit Pcg32(uint64_t seed = 0x853c49e6748fea9bULL) { reseed(seed); }
  void reseed(uint64_t seed);
  uint32_t next();
  uint32_t below(uint32_t bound);  // uniform in [0, bound), bound > 0

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

}  // namespace hv
