#include "engine/platform/image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/log.h"
#include "engine/platform/files.h"

namespace fs = std::filesystem;

namespace hv {
namespace {

void ensureImageCodecs() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int wanted = IMG_INIT_PNG | IMG_INIT_JPG;
    int got = IMG_Init(wanted);
    if ((got & wanted) != wanted) Log::error(std::string("Image codecs missing: ") + IMG_GetError());
  });
}

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

struct Header {
  int64_t width = 0, height = 0;
  std::string error;  // empty when the header was read
};

Header pngHeader(std::span<const uint8_t> b) {
  Header h;
  // Signature, then the IHDR chunk must come first: length, "IHDR", width, height.
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) {
    h.error = "PNG without a header chunk";
    return h;
  }
  h.width = be32(b.data() + 16);
  h.height = be32(b.data() + 20);
  return h;
}

// libpng reads through SDL_image's stream callback, which ignores a short read: a
// chunk running past the end of the file has it decode stale buffer bytes as more
// chunks, without end. So every chunk up to IEND must lie inside the file.
std::string pngChunksProblem(std::span<const uint8_t> b) {
  size_t pos = 8;  // after the signature
  while (true) {
    if (b.size() - pos < 12) return "PNG cut short at byte " + std::to_string(pos) + " (no IEND chunk)";
    const uint32_t length = be32(b.data() + pos);
    if (length > b.size() - pos - 12)
      return "PNG cut short: the chunk at byte " + std::to_string(pos) + " declares " +
             std::to_string(length) + " bytes, past the end of the file";
    if (std::memcmp(b.data() + pos + 4, "IEND", 4) == 0) return {};
    pos += 12 + size_t{length};
  }
}

bool isStartOfFrame(uint8_t marker) {
  // C0-CF are frame headers except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

Header jpegHeader(std::span<const uint8_t> b) {
  Header h;
  size_t pos = 2;  // after SOI
  while (pos < b.size()) {
    if (b[pos] != 0xFF) {  // stray bytes between segments, as the decoder skips them
      ++pos;
      continue;
    }
    while (pos < b.size() && b[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= b.size()) break;
    uint8_t marker = b[pos++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) break;  // end, or image data before any frame
    if (pos + 2 > b.size()) break;
    size_t length = static_cast<size_t>(be16(b.data() + pos));
    if (length < 2 || pos + length > b.size()) break;
    if (isStartOfFrame(marker)) {
      if (length < 7) break;
      h.height = be16(b.data() + pos + 3);  // after length and sample precision
      h.width = be16(b.data() + pos + 5);
      if (h.height == 0) h.error = "JPEG with its height given after the data";
      return h;
    }
    pos += length;
  }
  h.error = "JPEG without a frame header";
  return h;
}

bool isPng(std::span<const uint8_t> b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

std::string sizeProblem(int64_t w, int64_t h, const ImageLimits& limits) {
  std::string dims = std::to_string(w) + "x" + std::to_string(h);
  if (w <= 0 || h <= 0) return "empty image " + dims;
  if (w > limits.maxWidth || h > limits.maxHeight)
    return dims + " exceeds the limit of " + std::to_string(limits.maxWidth) + "x" +
           std::to_string(limits.maxHeight);
  // Both are at most INT_MAX here, so the product fits in 64 bits.
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > limits.maxBytes)
    return dims + " needs more than " + std::to_string(limits.maxBytes) + " bytes";
  return {};
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An SDL stream that appends to a growing buffer, so PNGs encode to memory.
struct MemorySink {
  std::vector<uint8_t> bytes;
  size_t pos = 0;

  static MemorySink& of(SDL_RWops* rw) { return *static_cast<MemorySink*>(rw->hidden.unknown.data1); }
  static Sint64 size(SDL_RWops* rw) { return static_cast<Sint64>(of(rw).bytes.size()); }
  static Sint64 seek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemorySink& s = of(rw);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(s.pos)
                                          : static_cast<Sint64>(s.bytes.size());
    if (base + offset < 0) return SDL_SetError("seek before start");
    s.pos = static_cast<size_t>(base + offset);
    return static_cast<Sint64>(s.pos);
  }
  static size_t read(SDL_RWops* rw, void* out, size_t size, size_t count) {
    MemorySink& s = of(rw);
    if (size == 0 || s.pos >= s.bytes.size()) return 0;
    size_t n = std::min(count, (s.bytes.size() - s.pos) / size);
    std::memcpy(out, s.bytes.data() + s.pos, n * size);
    s.pos += n * size;
    return n;
  }
  static size_t write(SDL_RWops* rw, const void* in, size_t size, size_t count) {
    MemorySink& s = of(rw);
    size_t n = size * count;
    if (s.pos + n > s.bytes.size()) s.bytes.resize(s.pos + n);
    std::memcpy(s.bytes.data() + s.pos, in, n);
    s.pos += n;
    return count;
  }
  static int close(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
  }
};

}  // namespace

std::optional<Image> decodeImage(std::span<const uint8_t> bytes, const ImageLimits& limits,
                                 std::string_view nameForLog) {
  auto fail = [&](const std::string& why) -> std::optional<Image> {
    Log::error("Image " + std::string(nameForLog.empty() ? "(in memory)" : nameForLog) + ": " + why);
    return std::nullopt;
  };

  const bool png = isPng(bytes);
  if (!png && !isJpeg(bytes)) return fail(bytes.empty() ? "no data" : "not a PNG or JPEG file");
  Header header = png ? pngHeader(bytes) : jpegHeader(bytes);
  if (!header.error.empty()) return fail(header.error);
  if (std::string p = sizeProblem(header.width, header.height, limits); !p.empty()) return fail(p);
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return fail("file too large");
  if (png)
    if (std::string p = pngChunksProblem(bytes); !p.empty()) return fail(p);

  ensureImageCodecs();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return fail(SDL_GetError());
  // The loader of the format whose header was checked, not IMG_Load_RW's guess: a
  // crafted file could look like another format too and reach an unchecked decoder.
  SurfacePtr loaded(png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw));
  SDL_RWclose(rw);
  if (!loaded) return fail(std::string("cannot decode: ") + IMG_GetError());
  // The decoder's own idea of the size is what was allocated; check it too.
  if (std::string p = sizeProblem(loaded->w, loaded->h, limits); !p.empty()) return fail(p);

  SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) return fail(std::string("cannot convert: ") + SDL_GetError());

  Image image;
  image.width = rgba->w;
  image.height = rgba->h;
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  image.rgba.resize(rowBytes * static_cast<size_t>(image.height));
  if (SDL_LockSurface(rgba.get()) != 0) return fail(SDL_GetError());
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + rowBytes * static_cast<size_t>(y),
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(rgba->pitch) * y, rowBytes);
  }
  SDL_UnlockSurface(rgba.get());
  return image;
}

std::optional<Image> loadImageFile(const fs::path& path, const ImageLimits& limits) {
  files::ReadResult read = files::read(path, limits.maxBytes);
  if (!read.ok()) {
    Log::error("Image " + path.string() + ": cannot read (" + read.error + ")");
    return std::nullopt;
  }
  auto* data = reinterpret_cast<const uint8_t*>(read.data.data());
  return decodeImage({data, read.data.size()}, limits, path.string());
}

bool savePng(const fs::path& path, const Image& image) {
  auto fail = [&](const std::string& why) {
    Log::error("Could not save " + path.string() + ": " + why);
    return false;
  };
  if (image.width <= 0 || image.height <= 0 || image.width > INT_MAX / 4 ||
      image.rgba.size() != static_cast<size_t>(image.width) * 4 * image.height)
    return fail("pixels do not match " + std::to_string(image.width) + "x" + std::to_string(image.height));

  ensureImageCodecs();
  // SDL only reads these pixels while encoding; the cast is for its C signature.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()), image.width,
                                                        image.height, 32, image.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32));
  if (!surface) return fail(SDL_GetError());

  MemorySink sink;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return fail(SDL_GetError());
  rw->size = &MemorySink::size;
  rw->seek = &MemorySink::seek;
  rw->read = &MemorySink::read;
  rw->write = &MemorySink::write;
  rw->close = &MemorySink::close;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &sink;
  int rc = IMG_SavePNG_RW(surface.get(), rw, /*freedst=*/0);
  SDL_RWclose(rw);
  if (rc != 0) return fail(std::string("cannot encode: ") + IMG_GetError());
  return files::writeBytesAtomic(path, sink.bytes);
}

}  // namespace hv
