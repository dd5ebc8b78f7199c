/*
 * Keeps pictures in CPU memory and turns them into GL textures lazily: loading and pixel edits
 * touch the CPU image, and the upload happens in bind(). bind() compares the stored version, mip
 * limit and context serial with those of the last upload, so an unchanged texture costs one bind
 * call. Textures loaded by path are shared through a cache that is emptied when the resources root
 * changes. Without GL, the CPU side still works.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "engine/base/log.h"
#include "engine/platform/resources.h"
#include "engine/render/internal/gl.h"

namespace hv {

namespace {

// Loaded textures by resource path. A failed load is held as null, so a missing or
// undecodable picture drawn every frame is read and reported once, not per frame.
std::map<std::string, std::shared_ptr<Texture>, std::less<>>& cache() {
  static std::map<std::string, std::shared_ptr<Texture>, std::less<>> c;
  static std::filesystem::path root = Resources::root();
  if (Resources::root() != root) {  // another resources folder: every path may differ
    c.clear();
    root = Resources::root();
  }
  return c;
}

// Halves a picture with a 2x2 box filter (odd edges repeat the last pixel).
Image halve(const Image& src) {
  // A side of 1 stays 1, and the clamp on sx and sy then reads its single pixel twice: 1x4 becomes
  // 1x2.
  Image dst;
  dst.width = std::max(1, src.width / 2);
  dst.height = std::max(1, src.height / 2);
  dst.rgba.resize(size_t(dst.width) * dst.height * 4);
  for (int y = 0; y < dst.height; ++y)
    for (int x = 0; x < dst.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            int sx = std::min(src.width - 1, x * 2 + dx), sy = std::min(src.height - 1, y * 2 + dy);
            sum += src.rgba[(size_t(sy) * src.width + sx) * 4 + c];
          }
        // Adding 2 rounds to nearest: 255, 255, 0, 0 sum to 510 and give 128. Four times 255 still
        // gives 255, so the byte can't overflow.
        dst.rgba[(size_t(y) * dst.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
      }
  return dst;
}

}  // namespace

std::shared_ptr<Texture> Texture::load(std::string_view resourcePath) {
  auto& c = cache();
  // The result may be a cached null, so callers must check it even on a hit.
  if (auto it = c.find(resourcePath); it != c.end()) return it->second;
  auto img = Resources::loadImage(resourcePath);  // a miss logs its own line
  if (!img) {
    c.emplace(std::string(resourcePath), nullptr);
    return nullptr;
  }
  auto t = fromImage(*img, std::string(resourcePath));
  c.emplace(std::string(resourcePath), t);
  return t;
}

std::shared_ptr<Texture> Texture::fromImage(const Image& image, std::string name) {
  auto t = std::make_shared<Texture>();
  t->image_ = image;
  t->name_ = std::move(name);
  return t;
}

std::shared_ptr<Texture> Texture::fromPixels(int w, int h, const uint8_t* rgba) {
  auto t = std::make_shared<Texture>();
  t->setPixels(w, h, rgba);
  return t;
}

std::shared_ptr<Texture> Texture::white() {
  static const uint8_t px[4] = {255, 255, 255, 255};
  static std::shared_ptr<Texture> t = fromPixels(1, 1, px);
  return t;
}

void Texture::clearCache() { cache().clear(); }

Texture::~Texture() {
  // GL names are per context: after a context change the same number could belong to another
  // texture, so it is deleted only in the context that made it.
  if (handle_ && gl::loaded() && contextSerial_ == gl::contextSerial()) gl::DeleteTextures(1, &handle_);
}

void Texture::setPixels(int w, int h, const uint8_t* rgba) {
  w = std::max(0, w);
  h = std::max(0, h);
  image_.width = w;
  image_.height = h;
  image_.rgba.assign(size_t(w) * h * 4, 0);
  // Null rgba leaves the zero fill, a fully transparent picture.
  if (rgba && !image_.rgba.empty()) std::memcpy(image_.rgba.data(), rgba, image_.rgba.size());
  apply();
}

void Texture::setPixel(int x, int y, const Color& c) {
  // Writes outside the picture are ignored. Unlike setPixels(), this doesn't call apply().
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
  uint8_t* p = &image_.rgba[(size_t(y) * image_.width + x) * 4];
  auto b = [](float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
  p[0] = b(c.r);
  p[1] = b(c.g);
  p[2] = b(c.b);
  p[3] = b(c.a);
}

void Texture::dropGl() {
  handle_ = 0;
  uploadedVersion_ = 0;
}

uint32_t Texture::bind(int mipLimit) {
  if (!gl::loaded()) return 0;
  // Must precede the handle test below, or a name from a lost context would be bound. It is
  // forgotten, not deleted.
  if (contextSerial_ != gl::contextSerial()) dropGl();
  mipLimit = std::clamp(mipLimit, 0, 2);
  // Filter and wrap are set along with an upload, so this early return keeps the last ones sent.
  if (handle_ && uploadedVersion_ == version_ && uploadedMipLimit_ == mipLimit) {
    gl::BindTexture(GL_TEXTURE_2D, handle_);
    return handle_;
  }
  if (!handle_) gl::GenTextures(1, &handle_);
  contextSerial_ = gl::contextSerial();
  gl::BindTexture(GL_TEXTURE_2D, handle_);
  // Rows are packed without padding. An alignment of 8 left by other code would misread odd
  // widths.
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (image_.width <= 0 || image_.height <= 0 || image_.rgba.empty()) {
    const uint8_t white[4] = {255, 255, 255, 255};
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  } else {
    // The texture-size limit drops whole top mip levels, so a limited texture
    // costs a quarter (or a sixteenth) of the memory, as on the phone.
    const Image* src = &image_;
    Image reduced;
    for (int i = 0; i < mipLimit && (src->width > 1 || src->height > 1); ++i) {
      // halve() builds a separate image before the assignment, so src may already point at
      // reduced. With limit 2, 256x64 uploads as 64x16.
      reduced = halve(*src);
      src = &reduced;
    }
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, src->width, src->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   src->rgba.data());
  }
  const bool linear = filter == Filter::Linear;
  gl::GenerateMipmap(GL_TEXTURE_2D);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  const GLint wrapMode = wrap == Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
  uploadedVersion_ = version_;
  uploadedMipLimit_ = mipLimit;
  return handle_;
}

}  // namespace hv
