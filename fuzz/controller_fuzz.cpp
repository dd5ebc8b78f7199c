// An animation controller file, parsed as Animator's first use parses one; the
// pose set it names comes from the real assets.
#include <cstddef>
#include <cstdint>

#include "engine/anim/controller.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  auto ctl = hv::AnimatorController::parse(hvfuzz::asText(data, size), "Fuzz/Controller.controller.json",
                                           "Fuzz/Controller");
  if (ctl) (void)ctl->findParameter("Speed");
  return 0;
}
