// A picture, decoded as the game decodes every picture it reads (textures, the
// interface's sprites, hats and pictures from the mods folder all come through
// decodeImage with the default limits), then made a texture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/platform/image.h"
#include "engine/render/texture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  auto img = hv::decodeImage(std::span<const uint8_t>(data, size), {}, "Fuzz/Picture.png");
  if (img) hv::Texture::fromImage(*img, "Fuzz/Picture");
  return 0;
}
