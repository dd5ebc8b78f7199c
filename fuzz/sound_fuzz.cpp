// A sound recipe (.sound.json), synthesised as AudioClip::load does on first use.
#include <cstddef>
#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/audio/synth.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  hv::synthesize(hvfuzz::asText(data, size), "Fuzz/Sound.sound.json", "Fuzz/Sound");
  return 0;
}
