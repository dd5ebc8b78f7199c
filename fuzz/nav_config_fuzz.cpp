// The navigation config (assets/config/navigation.json).
#include <cstddef>
#include <cstdint>

#include "engine/nav/nav_config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  // The result is dropped: an input passes once parsing returns, whether or not it was accepted.
  hv::parseNavConfig(hvfuzz::asText(data, size), "config/navigation.json");
  return 0;
}
