// A sound clip file (.wav), read and converted to the mixer's format as
// AudioClip::load does on first use.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/audio/audio_clip.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  if (auto clip = hv::AudioClip::fromWav(std::span<const uint8_t>(data, size), "Fuzz/Clip"))
    (void)clip->length();
  return 0;
}
