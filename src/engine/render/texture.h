#pragma once
// A picture on the GPU, kept also as pixels so headless runs and tests work without
// GL. The GL texture is made lazily the first time a draw asks for it while a context
// exists, and again after the pixels change (apply()).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/platform/image.h"

namespace hv {

class Texture {
 public:
  enum class Filter : uint8_t { Nearest, Linear };
  enum class Wrap : uint8_t { Repeat, Clamp };

  // From a resource path ("Showcase/Checker", extension optional), through
  // hv::Resources. Cached by path; a miss is one warning line and null, and the
  // miss is remembered: later loads of that path return null without reading it
  // again, until clearCache() or another resources folder.
  static std::shared_ptr<Texture> load(std::string_view resourcePath);
  static std::shared_ptr<Texture> fromImage(const Image& image, std::string name = "");
  // rgba: w*h*4 bytes, rows top to bottom.
  static std::shared_ptr<Texture> fromPixels(int w, int h, const uint8_t* rgba);
  // A 1x1 white picture, the stand-in when a material has no texture.
  static std::shared_ptr<Texture> white();
  // Drops the load cache (tests that swap resource folders).
  static void clearCache();

  Texture() = default;
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return image_.width; }
  int height() const { return image_.height; }
  const Image& image() const { return image_; }
  const std::string& name() const { return name_; }

  // Pixels made in code: change them, then apply() to upload on the next draw.
  void setPixels(int w, int h, const uint8_t* rgba);
  void setPixel(int x, int y, const Color& c);  // x, y from the top left
  void apply() { ++version_; }

  Filter filter = Filter::Linear;
  Wrap wrap = Wrap::Repeat;

  // 0 while there is no GL context or before the first draw that uses it.
  uint32_t glHandle() const { return handle_; }
  // Makes or refreshes the GL texture; mipLimit (0..2) skips that many top mip
  // levels (the texture-size quality setting). Needs a current context; returns 0
  // without one.
  uint32_t bind(int mipLimit = 0);
  // Forgets the GL handle without deleting it (the context has gone).
  void dropGl();

 private:
  Image image_;
  std::string name_;
  uint32_t handle_ = 0;
  uint64_t version_ = 1;
  uint64_t uploadedVersion_ = 0;
  int uploadedMipLimit_ = -1;
  uint64_t contextSerial_ = 0;
};

}  // namespace hv
