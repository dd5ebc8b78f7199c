#pragma once
// A test with a World of its own, stepped one physics step (20 ms) per frame.
#include <gtest/gtest.h>

#include "engine/core/world.h"

namespace hv::test {

struct SteppedWorld : ::testing::Test {
  hv::World world;
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
};

}  // namespace hv::test
