// A material file, read from a resources folder of the target's own the way a
// renderer's first use reads it (the texture it names goes through the picture
// path too, and is missing unless the input names "Fuzz/Tiny").
#include <cstddef>
#include <cstdint>

#include "engine/platform/resources.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "fuzz_support.h"

namespace {
// 1x1 PNG, so a material naming "Fuzz/Tiny" gets a real texture.
const unsigned char kTinyPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                                  0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                  0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
                                  0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
                                  0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
                                  0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  static const bool ready = [] {
    hv::Resources::setRootForTests(hvfuzz::scratch() / "resources");
    hvfuzz::writeFile(hvfuzz::scratch() / "resources/Fuzz/Tiny.png",
                      {reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng});
    return true;
  }();
  (void)ready;
  hvfuzz::writeFile(hvfuzz::scratch() / "resources/Fuzz/M.material.json", hvfuzz::asText(data, size));
  hv::Material::clearCache();
  hv::Texture::clearCache();
  if (auto m = hv::Material::load("Fuzz/M")) {
    // What a renderer asks of it every frame.
    (void)m->isTransparent();
    (void)m->getFloat("_Rotation");
    (void)m->getColor("_HorizonColor");
  }
  return 0;
}
