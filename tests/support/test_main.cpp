#include <gtest/gtest.h>

#include "engine/base/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests look at the log through LogCapture; keep the console readable.
  hv::Log::setStderr(std::getenv("HALVANE_TEST_LOG") != nullptr);
  return RUN_ALL_TESTS();
}
